// A number parameter of a motion clip: a slider at the playhead's value,
// written on release as the static value or as a key at that frame.
import { useRef, useState, type ReactElement } from "react";
import { setMotion } from "../edits/motion-edits";
import { motionParamValue, type ParamDecl } from "../edits/motion-library";
import { translate } from "../i18n/language";
import { Slider } from "../kit/choices";
import { IconButton } from "../kit/controls";
import { classList } from "../kit/small";
import type { Clip, Key } from "../lib/records";
import { useSignal } from "../lib/signal";
import { valueAt } from "../lib/timeline";
import { players, useView } from "../view/view";
import { useReleaseCommit } from "../inspector/section-frame";
import { useWorking } from "./param-fields";
import css from "./motion.module.css";

export function dialBounds(p: ParamDecl, value: number): { min: number; max: number; step: number } {
  const min = p.min ?? Math.min(0, value);
  const max = p.max ?? (value === 0 ? 1 : Math.max(1, 2 * value));
  return { min, max, step: p.step ?? (max - min > 10 ? 1 : 0.01) };
}

// The playhead as a frame within the clip: before it counts as its first
// frame, after it as its last.
export function frameInClip(clock: number, at: number, len: number): number {
  return Math.min(Math.max(0, Math.round(clock) - at), Math.max(0, len - 1));
}

const byFrame = (a: Key, b: Key) => a.f - b.f;

interface NumberParamProps {
  c: Clip;
  name: string;
  p: ParamDecl;
  label: string;
  pro?: boolean;
}

export function NumberParam({ c, name, p, label, pro }: NumberParamProps): ReactElement {
  useView((v) => v.pv);
  const clock = players.record?.clock;
  const [frame, setFrame] = useState(() => frameInClip(clock?.get() ?? 0, c.at, c.len));
  useSignal(clock, (v) => setFrame(frameInClip(v, c.at, c.len)), [c.at, c.len]);

  const stat = Number(motionParamValue(c, name, p)) || 0;
  const keys = c.motion?.keys?.[name] ?? [];
  const current = keys.length > 0 ? valueAt(keys, frame, stat) : stat;
  const [working, setWorking] = useWorking(current);
  const { min, max, step } = dialBounds(p, stat);

  const live = useRef({ working, current, keys, frame });
  live.current = { working, current, keys, frame };
  const release = () => {
    const now = live.current;
    if (now.working === now.current) return;
    if (now.keys.length === 0) {
      void setMotion(c, { params: { [name]: now.working } });
      return;
    }
    const old = now.keys.find((k) => k.f === now.frame);
    const list = [...now.keys.filter((k) => k.f !== now.frame), { ...old, f: now.frame, v: now.working }].sort(byFrame);
    void setMotion(c, { keys: { [name]: list } });
  };
  const releases = useReleaseCommit(release);

  const keyed = keys.some((k) => k.f === frame);
  const toggleKey = () => {
    const list = keyed ? keys.filter((k) => k.f !== frame) : [...keys, { f: frame, v: current }].sort(byFrame);
    void setMotion(c, { keys: { [name]: list } });
  };
  return (
    <div className={css.number}>
      <div className={css.dial} {...releases}>
        <Slider label={label} min={min} max={max} step={step} value={working} change={setWorking} />
      </div>
      {pro && (
        <IconButton
          icon="diamond"
          className={classList(css.keyBtn, keyed && css.keyOn)}
          pressed={keyed}
          label={keyed ? translate("Remove the key at the playhead") : translate("Key at the playhead")}
          tip={keyed ? translate("Remove the key at the playhead") : translate("Key {name} at the playhead", { name: label })}
          onClick={toggleKey}
        />
      )}
    </div>
  );
}
