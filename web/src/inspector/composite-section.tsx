// How a picture clip is laid over the ones below: blend, matte, opacity,
// zoom and position, crop and corners.
import { useCallback, useMemo, type ReactElement } from "react";
import { runEdit } from "../edits/edit-wrapper";
import { useApp } from "../state/store";
import { formats, translate } from "../i18n/language";
import { Checkbox, Slider } from "../kit/choices";
import { Button } from "../kit/controls";
import { Select } from "../kit/select";
import type { Clip, Source, Timeline } from "../lib/records";
import { blendModes } from "../preview/blend-modes";
import { Section } from "./section-frame";
import { useWorkingValues } from "./working-values";
import css from "./inspector.module.css";

export interface Placement {
  opacity: number;
  scale: number;
  x: number;
  y: number;
  crop_l: number;
  crop_r: number;
  crop_t: number;
  crop_b: number;
  radius: number;
  blend: string;
  matte: string;
}

const defaults: Placement = { opacity: 1, scale: 1, x: 0, y: 0, crop_l: 0, crop_r: 0, crop_t: 0, crop_b: 0, radius: 0, blend: "normal", matte: "" };

export function placementOf(clip: Clip): Placement {
  const l = clip.layer;
  return {
    opacity: l?.opacity ?? 1, scale: l?.scale ?? 1, x: l?.x ?? 0, y: l?.y ?? 0,
    crop_l: l?.crop_l ?? 0, crop_r: l?.crop_r ?? 0, crop_t: l?.crop_t ?? 0, crop_b: l?.crop_b ?? 0, radius: l?.radius ?? 0,
    blend: l?.blend || "normal", matte: l?.matte ?? "",
  };
}

export function placementCommand(clip: string, v: Placement) {
  return {
    op: "set", clip, opacity: v.opacity, scale: v.scale, pos_x: v.x, pos_y: v.y,
    crop_l: v.crop_l, crop_r: v.crop_r, crop_t: v.crop_t, crop_b: v.crop_b, radius: v.radius,
  };
}

// The zoom at which the source covers the frame; 1 for clips without a picture size.
export function fillScale(tl: Pick<Timeline, "w" | "h">, source: Source | undefined): number {
  if (!source?.w || !source?.h || !tl.w || !tl.h) return 1;
  const a = tl.w / source.w;
  const b = tl.h / source.h;
  return Math.max(a, b) / Math.min(a, b);
}

const isDefault = (v: Placement) => JSON.stringify(v) === JSON.stringify(defaults);

export const percent = (v: number) => `${Math.round(v * 100)}%`;
const signed = (v: number) => formats.signed(v, 2);

const matteChoices = () => [
  { value: "none", label: translate("None") },
  { value: "alpha", label: translate("Alpha") },
  { value: "alpha_inverted", label: translate("Alpha inverted") },
  { value: "luma", label: translate("Luma") },
  { value: "luma_inverted", label: translate("Luma inverted") },
];

export function CompositeSection({ clip }: { clip: Clip }): ReactElement {
  const tl = useApp((s) => s.tl);
  const source = useApp((s) => (clip.src ? s.sources[clip.src] : undefined));
  const stored = useMemo(() => placementOf(clip), [clip]);
  const toPatch = useCallback((v: Placement) => ({ layer: { ...(clip.layer ?? { opacity: 1, scale: 1 }), ...v } }), [clip.layer]);
  const toCommand = useCallback((v: Placement) => placementCommand(clip.id, v), [clip.id]);
  const { values, change, commit } = useWorkingValues(clip.id, stored, toPatch, toCommand);
  const fill = clip.title || clip.motion || !tl ? 1 : fillScale(tl, source);
  const keyedZoom = (clip.anim?.scale?.length ?? 0) > 0;
  const offersFill = fill > 1.001 && !keyedZoom && (Math.abs(stored.scale - fill) > 0.001 || stored.x !== 0 || stored.y !== 0);
  const slider = (label: string, name: keyof Placement, min: number, max: number, step: number, format: (v: number) => string) => (
    <Slider label={label} min={min} max={max} step={step} value={values[name] as number} format={format} change={(v) => change(name, v)} />
  );
  const aside = (
    <div className={css.acts}>
      {offersFill && (
        <Button size="sm" variant="quiet" tip={translate("Zoom the picture until it covers the frame")}
          onClick={() => void runEdit([{ op: "set", clip: clip.id, scale: fill, pos_x: 0, pos_y: 0 }], translate("Fill the frame"))}>
          {translate("Fill")}
        </Button>
      )}
      {!isDefault(stored) && (
        <Button size="sm" variant="quiet" onClick={() => void runEdit([{ ...placementCommand(clip.id, defaults), blend: "normal", matte: "" }])}>
          {translate("Reset")}
        </Button>
      )}
    </div>
  );
  return (
    <Section title={translate("Composite")} aside={aside} commit={() => void commit()}>
      <div className={css.row}>
        <span>{translate("Blend")}</span>
        <Select label={translate("Blend mode")} value={stored.blend} options={blendModes().map((m) => ({ value: m.id, label: m.label }))}
          change={(blend) => void runEdit([{ op: "set", clip: clip.id, blend }])} />
      </div>
      <div className={css.row}>
        <span>{translate("Matte")}</span>
        <Select label={translate("Track matte")} value={stored.matte || "none"} options={matteChoices()}
          tip={translate("Takes this clip’s shape from the clip on the track right above, which isn’t drawn itself")}
          change={(m) => void runEdit([{ op: "set", clip: clip.id, matte: m === "none" ? "" : m }], translate("Track matte"))} />
      </div>
      {slider(translate("Opacity"), "opacity", 0, 1, 0.01, percent)}
      <h4 className={css.h}>{translate("Transform")}</h4>
      {slider(translate("Zoom"), "scale", 0.05, 4, 0.01, (v) => `${formats.fixed(v, 2)}×`)}
      {slider(translate("Position X"), "x", -1, 1, 0.005, signed)}
      {slider(translate("Position Y"), "y", -1, 1, 0.005, signed)}
      <Checkbox variant="toggle" label={translate("Repeat edges")} checked={Boolean(clip.layer?.tile)}
        change={(tile) => void runEdit([{ op: "set", clip: clip.id, tile }])} />
      <h4 className={css.h}>{translate("Crop")}</h4>
      {slider(translate("Left"), "crop_l", 0, 0.5, 0.005, percent)}
      {slider(translate("Right"), "crop_r", 0, 0.5, 0.005, percent)}
      {slider(translate("Top"), "crop_t", 0, 0.5, 0.005, percent)}
      {slider(translate("Bottom"), "crop_b", 0, 0.5, 0.005, percent)}
      {slider(translate("Corners"), "radius", 0, 0.5, 0.005, percent)}
    </Section>
  );
}
