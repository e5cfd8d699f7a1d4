// Fade in, fade out and the dissolve (or cross fade) with the clip before.
import { useCallback, useMemo, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Slider } from "../kit/choices";
import type { Clip } from "../lib/records";
import { Section } from "./section-frame";
import { useWorkingValues } from "./working-values";

export interface Fades {
  fade_in: number;
  fade_out: number;
  dissolve: number;
}

export const fadesOf = (clip: Clip): Fades => ({ fade_in: clip.fade_in ?? 0, fade_out: clip.fade_out ?? 0, dissolve: clip.dissolve ?? 0 });

// Only what changed is sent; a fade in that would overlap the fade out is
// shortened to what the clip leaves it.
export function fadesCommand(clip: Pick<Clip, "id" | "len">, v: Fades, stored: Fades): Record<string, unknown> {
  const command: Record<string, unknown> = { op: "set", clip: clip.id };
  if (v.fade_in !== stored.fade_in || v.fade_out !== stored.fade_out) {
    command.fade_in = Math.max(0, Math.min(v.fade_in, clip.len - v.fade_out));
    command.fade_out = v.fade_out;
  }
  if (v.dissolve !== stored.dissolve) command.dissolve = v.dissolve;
  return command;
}

export const longestFade = (len: number, rate: number) => Math.max(1, Math.min(len, Math.round(rate * 5)));

const frames = (n: number) => (n === 0 ? translate("None") : translate("{n} fr", { n }));

interface FadesProps {
  clip: Clip;
  rate: number;
  after: boolean;
  sound: boolean;
}

export function FadesSection({ clip, rate, after, sound }: FadesProps): ReactElement {
  const stored = useMemo(() => fadesOf(clip), [clip]);
  const toPatch = useCallback((v: Fades) => v, []);
  const toCommand = useCallback((v: Fades, s: Fades) => fadesCommand(clip, v, s), [clip]);
  const { values, change, commit } = useWorkingValues(clip.id, stored, toPatch, toCommand);
  const most = longestFade(clip.len, rate);
  const title = !after ? translate("Fades") : sound ? translate("Fades and cross fade") : translate("Fades and dissolve");
  return (
    <Section title={title} commit={() => void commit()}>
      <Slider label={translate("Fade in")} min={0} max={most} value={values.fade_in} format={frames} change={(v) => change("fade_in", v)} />
      <Slider label={translate("Fade out")} min={0} max={most} value={values.fade_out} format={frames} change={(v) => change("fade_out", v)} />
      {after && (
        <Slider label={sound ? translate("Cross fade") : translate("Dissolve")} min={0} max={Math.round(rate * 4)} value={values.dissolve}
          format={frames} change={(v) => change("dissolve", v)} />
      )}
    </Section>
  );
}
