// The Multicam panel: the angles of the multicam clip in question, each
// playing in step with the timeline viewer; a press cuts to that angle.
import { useEffect, useRef, useState, type CSSProperties, type ReactElement } from "react";
import type { Clip, Source } from "../lib/records";
import { useSignal } from "../lib/signal";
import { clipById } from "../lib/timeline";
import { translate } from "../i18n/language";
import { mediaUrl } from "../player/frame";
import { useApp } from "../state/store";
import { players, useView } from "../view/view";
import { angleColumns, angleFrame, angleSeconds, cutToAngle, multicamClipAt } from "./multicam";
import css from "./multicam.module.css";

interface TileProps {
  source: Source;
  number: number;
  on: boolean;
  frameOf: () => number;
  rate: number;
  pick: () => void;
}

export function AngleTile({ source, number, on, frameOf, rate, pick }: TileProps): ReactElement {
  const video = useRef<HTMLVideoElement>(null);
  const latest = useRef({ frameOf, rate });
  latest.current = { frameOf, rate };
  useEffect(() => {
    let raf = 0;
    const keep = () => {
      raf = requestAnimationFrame(keep);
      const el = video.current;
      if (!el || el.readyState < 1 || !Number.isFinite(el.duration)) return;
      const target = angleSeconds(latest.current.frameOf(), latest.current.rate);
      const playing = players.record?.playing ?? false;
      if (playing && el.paused) el.play()?.catch(() => undefined);
      if (!playing && !el.paused) el.pause();
      if (Math.abs(el.currentTime - target) > (playing ? 0.25 : 0.04)) el.currentTime = target;
    };
    raf = requestAnimationFrame(keep);
    return () => cancelAnimationFrame(raf);
  }, []);
  return (
    <button type="button" className={css.tile} aria-pressed={on} onClick={pick}>
      <video ref={video} className={css.video} src={mediaUrl(source, undefined)} muted playsInline preload="auto" />
      <span className={css.label}>{`${number + 1}  ${source.name}`}</span>
    </button>
  );
}

// The first selected clip when it has angles, else the one under the playhead.
function clipInQuestion(selected: Clip | undefined, under: Clip | undefined): Clip | undefined {
  return selected && (selected.angles?.length ?? 0) > 0 ? selected : under;
}

export function AnglesView(): ReactElement {
  const tl = useApp((s) => s.tl);
  const sources = useApp((s) => s.sources);
  const sel = useView((v) => v.sel);
  const pv = useView((v) => v.pv);
  const clock = players.record?.clock;
  const [p, setP] = useState(() => Math.floor(clock?.get() ?? 0));
  useSignal(clock, (frame) => setP(Math.floor(frame)), [pv, tl?.id]);
  const selected = tl && sel.length > 0 ? clipById(tl, sel[0]) : undefined;
  const clip = clipInQuestion(selected, multicamClipAt(tl, p));
  const angles = clip?.angles ?? [];
  if (!clip || angles.length === 0) {
    return (
      <div className="panel-empty" role="region" aria-label={translate("Multicam")}>
        <span>{translate("A multicam clip’s angles show here; make one with File › New multicam clip….")}</span>
      </div>
    );
  }
  const style = { "--angle-columns": angleColumns(angles.length) } as CSSProperties;
  return (
    <div className={css.grid} style={style} role="region" aria-label={translate("Multicam")}>
      {angles.map((angle, index) => {
        const source = sources[angle.src];
        if (!source) return null;
        return (
          <AngleTile
            key={`${index}:${angle.src}`}
            source={source}
            number={index}
            on={clip.src === angle.src}
            frameOf={() => angleFrame(clip, angle, p)}
            rate={tl?.fps ?? 0}
            pick={() => cutToAngle(index)}
          />
        );
      })}
    </div>
  );
}
