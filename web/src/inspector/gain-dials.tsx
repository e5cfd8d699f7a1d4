// Gain in decibels: a sound clip's, and each sound track's on the timeline
// information. Written once on release, only when it moved.
import { useId, useRef, useState, type ReactElement } from "react";
import { setGain } from "../edits/clip-edits";
import { setTrack } from "../edits/track-edits";
import { formats, translate } from "../i18n/language";
import { useReleaseCommit } from "./section-frame";
import css from "./inspector.module.css";

const decibels = (v: number) => `${formats.signed(v, 1)} dB`;

function GainDial({ label, stored, write }: { label: string; stored: number; write: (gain: number) => void }): ReactElement {
  const id = useId();
  const [moved, setMoved] = useState<{ from: number; to: number }>();
  const latest = useRef<number | undefined>(undefined);
  // What the dial shows follows the stored gain unless a gesture moved it since.
  const shown = moved && moved.from === stored ? moved.to : stored;
  const releases = useReleaseCommit(() => {
    const to = latest.current;
    latest.current = undefined;
    setMoved(undefined);
    if (to !== undefined && to !== stored) write(to);
  });
  return (
    <div className={css.k} {...releases}>
      <label htmlFor={id}>{label}</label>
      <input id={id} type="range" min={-30} max={12} step={0.5} value={shown}
        onChange={(e) => {
          const to = Number(e.target.value);
          latest.current = to;
          setMoved({ from: stored, to });
        }} />
      <output htmlFor={id}>{decibels(shown)}</output>
    </div>
  );
}

export function ClipGainSection({ clip, gain = 0 }: { clip: string; gain?: number }): ReactElement {
  const title = translate("Clip gain");
  return (
    <section className={css.sec} aria-label={title}>
      <h3 className={css.h}>{title}</h3>
      <GainDial label={title} stored={gain} write={(to) => void setGain(clip, to)} />
    </section>
  );
}

export function TrackGainDial({ track, gain = 0 }: { track: string; gain?: number }): ReactElement {
  return <GainDial label={track} stored={gain} write={(to) => void setTrack(track, { gain: to })} />;
}
