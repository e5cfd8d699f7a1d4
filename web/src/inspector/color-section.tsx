// The Color section: the five primaries of a clip's grade.
import { useCallback, useMemo, type ReactElement } from "react";
import { runEdit } from "../edits/edit-wrapper";
import { formats, translate } from "../i18n/language";
import { Slider } from "../kit/choices";
import { Button } from "../kit/controls";
import type { Clip } from "../lib/records";
import { Section } from "./section-frame";
import { useWorkingValues } from "./working-values";

export interface Primaries {
  exposure: number;
  contrast: number;
  saturation: number;
  temp: number;
  tint: number;
}

const zero: Primaries = { exposure: 0, contrast: 0, saturation: 0, temp: 0, tint: 0 };

export function primariesOf(clip: Clip): Primaries {
  const g = clip.grade;
  return { exposure: g?.exposure ?? 0, contrast: g?.contrast ?? 0, saturation: g?.saturation ?? 0, temp: g?.temp ?? 0, tint: g?.tint ?? 0 };
}

const signed = (v: number) => formats.signed(v, 2);

export function ColorSection({ clip }: { clip: Clip }): ReactElement {
  const stored = useMemo(() => primariesOf(clip), [clip]);
  const toPatch = useCallback((v: Primaries) => ({ grade: { ...clip.grade, ...v } }), [clip.grade]);
  const toCommand = useCallback((v: Primaries) => ({ op: "set", clip: clip.id, ...v }), [clip.id]);
  const { values, change, commit } = useWorkingValues(clip.id, stored, toPatch, toCommand);
  const moved = Object.values(stored).some((v) => v !== 0);
  const slider = (label: string, name: keyof Primaries, min: number, max: number, step: number, format = signed) => (
    <Slider label={label} min={min} max={max} step={step} value={values[name]} format={format} change={(v) => change(name, v)} />
  );
  const aside = moved && (
    <Button size="sm" variant="quiet" onClick={() => void runEdit([{ op: "set", clip: clip.id, ...zero }])}>
      {translate("Reset")}
    </Button>
  );
  return (
    <Section title={translate("Color")} aside={aside} commit={() => void commit()}>
      {slider(translate("Exposure"), "exposure", -4, 4, 0.05, (v) => `${signed(v)} st`)}
      {slider(translate("Contrast"), "contrast", -1, 1, 0.01)}
      {slider(translate("Saturation"), "saturation", -1, 1, 0.01)}
      {slider(translate("Temperature"), "temp", -1, 1, 0.01)}
      {slider(translate("Tint"), "tint", -1, 1, 0.01)}
    </Section>
  );
}
