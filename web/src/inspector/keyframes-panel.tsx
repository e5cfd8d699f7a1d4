// The Keyframes panel: the curve of one keyable value of the first selected
// clip, with keys the artist adds, drags, removes and eases. A drag
// previews on the timeline on screen and lands as one edit on release.
import { useRef, useState, type PointerEvent, type ReactElement } from "react";
import { formats, translate, translateIn } from "../i18n/language";
import { Select } from "../kit/select";
import { classList } from "../kit/small";
import type { Clip, Key } from "../lib/records";
import { firstSelectedClip, trackById } from "../lib/timeline";
import { useSignal } from "../lib/signal";
import { preview, useApp } from "../state/store";
import { players, useView } from "../view/view";
import { runEdit } from "../edits/edit-wrapper";
import { motionParamList, useMotionSource } from "../edits/motion-library";
import { setMotion } from "../edits/motion-edits";
import { addKey, curvePoints, dragKey, easeKey, frameX, keySpan, playheadX, pointerKey, valueY } from "./key-geometry";
import { keyRowsFor, motionKeyPrefix, storedKeys } from "./key-rows";
import css from "./keyframes-panel.module.css";

const easeChoices = () => [
  { value: "linear", label: translate("Straight") },
  { value: "in", label: translate("Ease in") },
  { value: "out", label: translate("Ease out") },
  { value: "inout", label: translate("Ease both") },
  { value: "hold", label: translateIn("key", "Hold") },
  { value: "back", label: translate("Overshoot") },
];

// Sends a key list: a motion parameter's through the motion op, any other
// as the clip's anim with this list replaced. True when it landed.
async function commitKeys(clip: Clip, key: string, keys: Key[]): Promise<boolean> {
  if (key.startsWith(motionKeyPrefix)) return setMotion(clip, { keys: { [key.slice(motionKeyPrefix.length)]: keys } });
  const answer = await runEdit([{ op: "set", clip: clip.id, anim: { ...clip.anim, [key]: keys } }]);
  preview();
  return answer !== undefined;
}

function Playhead({ clip, span }: { clip: Clip; span: number }): ReactElement {
  const line = useRef<SVGLineElement>(null);
  useView((v) => v.pv);
  useSignal(
    players.record?.clock,
    (clock) => {
      const x = String(playheadX(clock, clip.at, span));
      line.current?.setAttribute("x1", x);
      line.current?.setAttribute("x2", x);
    },
    [clip.at, span],
  );
  return <line ref={line} className={css.head} x1={-10} x2={-10} y1={0} y2={100} vectorEffect="non-scaling-stroke" />;
}

interface Drag {
  index: number;
  keys: Key[];
}

function KeyGraph({ clip, sound }: { clip: Clip; sound: boolean }): ReactElement {
  const source = useMotionSource(clip.motion?.name);
  const rows = keyRowsFor(clip, sound, motionParamList(source));
  const [chosen, setChosen] = useState<string>();
  const row = rows.find((r) => r.key === chosen) ?? rows[0];
  const stored = storedKeys(clip, row.key);
  const storedText = `${row.key}\n${JSON.stringify(stored)}`;
  const [working, setWorking] = useState({ from: storedText, keys: stored });
  if (working.from !== storedText) setWorking({ from: storedText, keys: stored });
  const keys = working.from === storedText ? working.keys : stored;
  const [selectedAt, select] = useState<number>();
  const selected = selectedAt !== undefined && selectedAt < keys.length ? selectedAt : undefined;
  const layer = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag>(undefined);
  const span = keySpan(clip.len);
  const motion = row.key.startsWith(motionKeyPrefix);

  const show = (next: Key[]) => {
    setWorking({ from: storedText, keys: next });
    if (!motion) preview(clip.id, { anim: { ...clip.anim, [row.key]: next } });
  };
  const commit = async (next: Key[]) => {
    setWorking({ from: storedText, keys: next });
    if (await commitKeys(clip, row.key, next)) return;
    // The graph never keeps keys that did not land.
    setWorking({ from: storedText, keys: stored });
    select(undefined);
  };
  const underPointer = (e: PointerEvent) => {
    const box = layer.current!.getBoundingClientRect();
    return pointerKey(e.clientX, e.clientY, box, span, row);
  };

  const press = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const on = (e.target as HTMLElement).closest<HTMLElement>("[data-key]");
    // Captured by the key itself, so a double click still reaches it.
    (on ?? e.currentTarget).setPointerCapture(e.pointerId);
    if (on) {
      const index = Number(on.dataset.key);
      drag.current = { index, keys };
      select(index);
      return;
    }
    const { f, v } = underPointer(e);
    const added = addKey(keys, f, v);
    drag.current = { index: added.index, keys: added.keys };
    select(added.index);
    show(added.keys);
  };
  const move = (e: PointerEvent<HTMLDivElement>) => {
    const now = drag.current;
    if (!now) return;
    const { f, v } = underPointer(e);
    now.keys = dragKey(now.keys, now.index, f, v, span);
    show(now.keys);
  };
  const release = () => {
    const now = drag.current;
    drag.current = undefined;
    if (!now) return;
    // A press on a key that never moved writes nothing.
    if (JSON.stringify(now.keys) === JSON.stringify(stored)) {
      if (!motion) preview();
      return;
    }
    void commit(now.keys);
  };
  const remove = (index: number) => {
    select(undefined);
    void commit(keys.filter((_, i) => i !== index));
  };

  const picked = selected !== undefined ? keys[selected] : undefined;
  return (
    <>
      <div className={css.bar}>
        <Select label={translate("Value")} value={row.key} options={rows.map((r) => ({ value: r.key, label: r.label }))} change={(key) => {
          setChosen(key);
          select(undefined);
        }} />
        {picked && selected !== undefined && (
          <Select label={translate("Ease")} value={picked.ease || "linear"} options={easeChoices()} change={(ease) => void commit(easeKey(keys, selected, ease))} />
        )}
        <span className={css.note}>
          {picked ? `${translate("{n} fr", { n: picked.f })} · ${formats.fixed(picked.v, 3)}` : translate("Click to add a key · double-click to remove")}
        </span>
      </div>
      <svg className={css.graph} viewBox="0 0 100 100" preserveAspectRatio="none" role="img" aria-label={translate("Keyframes")}>
        {[25, 50, 75].map((y) => (
          <line key={y} className={css.grid} x1={0} x2={100} y1={y} y2={y} vectorEffect="non-scaling-stroke" />
        ))}
        <polyline className={css.line} points={curvePoints(keys, span, row)} vectorEffect="non-scaling-stroke" />
        <Playhead clip={clip} span={span} />
      </svg>
      <div ref={layer} className={css.keys} onPointerDown={press} onPointerMove={move} onPointerUp={release} onPointerCancel={release}>
        {keys.map((k, i) => (
          <button
            key={i}
            type="button"
            data-key={i}
            className={classList(css.key, i === selected && css.keyOn)}
            style={{ left: `${frameX(k.f, span)}%`, top: `${valueY(k.v, row)}%` }}
            aria-label={translate("Key at frame {f}", { f: k.f })}
            aria-pressed={i === selected}
            onDoubleClick={() => remove(i)}
          />
        ))}
      </div>
    </>
  );
}

export function KeyframesPanel(): ReactElement {
  const tl = useApp((s) => s.tl);
  const sel = useView((v) => v.sel);
  const clip = tl ? firstSelectedClip(tl, sel) : undefined;
  return (
    <div className={css.panel} role="region" aria-label={translate("Keyframes")}>
      {tl && clip ? (
        <KeyGraph key={clip.id} clip={clip} sound={trackById(tl, clip.track)?.kind === "audio"} />
      ) : (
        <p className={css.empty}>{translate("Select a clip to see its keys.")}</p>
      )}
    </div>
  );
}
