// Masks: shapes that limit where a clip shows; the timeline viewer's handles
// move and size them and drag a polygon's points.
import type { ReactElement } from "react";
import { formats, translate } from "../i18n/language";
import { Checkbox, Slider } from "../kit/choices";
import { Button } from "../kit/controls";
import { Select } from "../kit/select";
import type { Clip, Mask } from "../lib/records";
import { Section } from "./section-frame";
import { useWorkingList } from "./working-list";
import css from "./inspector.module.css";
import tools from "./colour-tools.module.css";

export const maskTemplates: Record<"rect" | "ellipse" | "poly", Mask> = {
  rect: { shape: "rect", x: 0.5, y: 0.5, w: 0.5, h: 0.5 },
  ellipse: { shape: "ellipse", x: 0.5, y: 0.5, w: 0.5, h: 0.5 },
  poly: { shape: "poly", points: [[0.3, 0.3], [0.7, 0.3], [0.7, 0.7], [0.3, 0.7]] },
};

const kinds = () => ({ rect: translate("Rectangle"), ellipse: translate("Ellipse"), poly: translate("Shape") });
const maskModes = () => [
  { value: "add", label: translate("Add") },
  { value: "subtract", label: translate("Subtract") },
  { value: "intersect", label: translate("Intersect") },
];

type Box = "x" | "y" | "w" | "h";

export function MaskFields({ mask, set }: { mask: Mask; set: (mask: Mask, now: boolean) => void }): ReactElement {
  const slider = (label: string, value: number, min: number, max: number, step: number, format: (v: number) => string, write: (v: number) => Mask) => (
    <Slider label={label} min={min} max={max} step={step} value={value} format={format} change={(v) => set(write(v), false)} />
  );
  const box: Array<[Box, string]> = [["x", translate("Across")], ["y", translate("Down")], ["w", translate("Width")], ["h", translate("Height")]];
  return (
    <>
      {mask.shape !== "poly" && (
        <>
          {box.map(([field, label]) => (
            <div key={field} style={{ display: "contents" }}>
              {slider(label, mask[field] ?? 0.5, 0, 1, 0.005, (v) => formats.fixed(v, 2), (v) => ({ ...mask, [field]: v }))}
            </div>
          ))}
          {slider(translate("Turn"), mask.rot ?? 0, -180, 180, 1, (v) => `${Math.round(v)}°`, (rot) => ({ ...mask, rot }))}
        </>
      )}
      {slider(translate("Soften"), mask.feather ?? 0, 0, 0.3, 0.002, (v) => formats.fixed(v, 3), (feather) => ({ ...mask, feather }))}
      {slider(translate("Opacity"), mask.opacity ?? 1, 0, 1, 0.01, (v) => `${Math.round(v * 100)} %`, (opacity) => ({ ...mask, opacity }))}
      <div className={css.row}>
        <span>{translate("With the others")}</span>
        <Select label={translate("With the others")} value={mask.mode || "add"} options={maskModes()} change={(mode) => set({ ...mask, mode }, true)} />
      </div>
      <Checkbox variant="toggle" label={translate("Invert")} checked={Boolean(mask.invert)} change={(invert) => set({ ...mask, invert }, true)} />
    </>
  );
}

export function MasksSection({ clip }: { clip: Clip }): ReactElement {
  const { list, slide, commit, now } = useWorkingList(clip, "masks");
  const names = kinds();
  return (
    <Section title={translate("Masks")} commit={() => void commit()}>
      {list.map((mask, at) => {
        const title = `${names[mask.shape as keyof typeof names] ?? mask.shape} ${at + 1}`;
        return (
          <div key={at} className={tools.card} role="group" aria-label={title}>
            <div className={tools.nodeRow}>
              <strong className={tools.grow}>{title}</strong>
              <Button size="sm" variant="quiet" onClick={() => void now(list.filter((_, i) => i !== at))}>
                {translate("Remove")}
              </Button>
            </div>
            <MaskFields mask={mask} set={(next, atOnce) => {
              const changed = list.map((m, i) => (i === at ? next : m));
              if (atOnce) void now(changed);
              else slide(changed);
            }} />
          </div>
        );
      })}
      <div className={css.acts}>
        {(Object.keys(maskTemplates) as Array<keyof typeof maskTemplates>).map((shape) => (
          <Button key={shape} size="sm" onClick={() => void now([...list, maskTemplates[shape]])}>
            {names[shape]}
          </Button>
        ))}
      </div>
    </Section>
  );
}
