// How fast a clip plays: its speed, reverse, freeze and the held frames, or
// the summary of a speed ramp.
import { useCallback, useMemo, type ReactElement } from "react";
import { runEdit } from "../edits/edit-wrapper";
import { playhead } from "../edits/edit-context";
import { translate, translateIn } from "../i18n/language";
import { Checkbox, Slider } from "../kit/choices";
import { Button } from "../kit/controls";
import { Menu, type MenuItem } from "../kit/menu";
import { notify } from "../kit/notices";
import type { Clip } from "../lib/records";
import { clipEnd, clipSpeed, hasSpeedKeys } from "../lib/timeline";
import { Section } from "./section-frame";
import { useWorkingValues } from "./working-values";
import css from "./inspector.module.css";

const wholePercent = (v: number) => `${Math.round(v * 100)}%`;

// "Ramp, 3 keys: 50% to 200%".
export function rampLine(clip: Clip): string {
  const values = (clip.anim?.speed ?? []).map((k) => k.v);
  return translate("Ramp, {n} keys: {from} to {to}", {
    n: values.length,
    from: wholePercent(Math.min(...values)),
    to: wholePercent(Math.max(...values)),
  });
}

// What each Hold item sends for a clip with the playhead at a frame; none
// when the playhead is off the clip.
export function holdCommand(
  item: "last" | "playhead" | "from" | "insert",
  clip: Clip,
  at: number,
  rate: number,
): Record<string, unknown> | undefined {
  if (item === "last") return { op: "set", clip: clip.id, freeze: true, hold_at: clip.len - 1 };
  if (at < clip.at || at >= clipEnd(clip)) return undefined;
  if (item === "playhead") return { op: "set", clip: clip.id, freeze: true, hold_at: at - clip.at };
  if (item === "from") return { op: "hold", clip: clip.id, at };
  return { op: "hold", clip: clip.id, at, len: Math.max(1, Math.round(rate || 24)) };
}

export function HoldMenu({ clip, rate }: { clip: Clip; rate: number }): ReactElement {
  const send = (item: "last" | "playhead" | "from" | "insert") => {
    const command = holdCommand(item, clip, playhead(), rate);
    if (!command) notify(translate("Put the playhead on this clip first"));
    else void runEdit([command]);
  };
  const frozen = Boolean(clip.freeze);
  const items: MenuItem[] = [
    { label: translate("Freeze on the last frame"), disabled: frozen, select: () => send("last") },
    { label: translate("Freeze on the playhead frame"), disabled: frozen, select: () => send("playhead") },
    "sep",
    { label: translate("Hold from the playhead"), disabled: frozen, select: () => send("from") },
    { label: translate("Insert a 1 s hold at the playhead"), disabled: frozen, select: () => send("insert") },
  ];
  return (
    <Menu items={items} tip={translate("Hold a frame: the last, the playhead’s, or from the playhead on")}
      trigger={<Button size="sm" variant="quiet">{translateIn("frame", "Hold")}</Button>} />
  );
}

export function SpeedSection({ clip, rate }: { clip: Clip; rate: number }): ReactElement {
  const ramped = hasSpeedKeys(clip);
  const speed = clipSpeed(clip);
  const sign = speed < 0 ? -1 : 1;
  const stored = useMemo(() => ({ speed: Math.abs(speed) }), [speed]);
  const toPatch = useCallback((v: { speed: number }) => ({ speed: v.speed * sign }), [sign]);
  const toCommand = useCallback((v: { speed: number }) => ({ op: "set", clip: clip.id, speed: v.speed * sign }), [clip.id, sign]);
  const { values, change, commit } = useWorkingValues(clip.id, stored, toPatch, toCommand);
  if (ramped) {
    return (
      <Section title={translate("Speed")}
        aside={<Button size="sm" variant="quiet" onClick={() => void runEdit([{ op: "set", clip: clip.id, anim: { speed: [] } }])}>{translate("Clear ramp")}</Button>}>
        <p className={css.sub}>{rampLine(clip)}</p>
      </Section>
    );
  }
  return (
    <Section title={translate("Speed")} commit={() => void commit()}>
      <Slider label={translate("Speed")} min={0.1} max={4} step={0.05} value={values.speed} format={wholePercent} change={(v) => change("speed", v)} />
      <div className={css.acts}>
      <Checkbox variant="toggle" label={translate("Reverse")} checked={speed < 0}
        change={(on) => void runEdit([{ op: "set", clip: clip.id, speed: on ? -values.speed : values.speed }])} />
      <Checkbox variant="toggle" label={translate("Freeze")} tip={translate("Hold the first frame for the whole clip")} checked={Boolean(clip.freeze)}
        change={(freeze) => void runEdit([{ op: "set", clip: clip.id, freeze }])} />
        <HoldMenu clip={clip} rate={rate} />
      </div>
    </Section>
  );
}
