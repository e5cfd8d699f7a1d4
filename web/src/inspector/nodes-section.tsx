// Nodes: corrections after the clip's own grade, each optionally keyed to a
// hue, saturation and luma range.
import type { ReactElement } from "react";
import { formats, translate } from "../i18n/language";
import { Checkbox, Slider } from "../kit/choices";
import { Button } from "../kit/controls";
import { Select } from "../kit/select";
import type { Clip, Grade, Qualifier, Secondary } from "../lib/records";
import { Section } from "./section-frame";
import { useWorkingList } from "./working-list";
import css from "./inspector.module.css";
import tools from "./colour-tools.module.css";

export const nodeJoinModes = () => [
  { value: "serial", label: translate("Serial") },
  { value: "parallel", label: translate("Parallel") },
  { value: "layer", label: translate("Layer") },
];

type KeyField = keyof Qualifier;
const keyFields: Array<[KeyField, () => string, number, number, number]> = [
  ["hue", () => translate("Hue"), 0, 360, 0],
  ["hue_width", () => translate("Hue width"), 0, 180, 180],
  ["sat_lo", () => translate("Sat low"), 0, 1, 0],
  ["sat_hi", () => translate("Sat high"), 0, 1, 1],
  ["luma_lo", () => translate("Luma low"), 0, 1, 0],
  ["luma_hi", () => translate("Luma high"), 0, 1, 1],
  ["soft", () => translate("Soften"), 0, 0.5, 0.05],
];
type GradeField = "exposure" | "contrast" | "saturation" | "temp";
const gradeFields: Array<[GradeField, () => string, number]> = [
  ["exposure", () => translate("Exposure"), 4],
  ["contrast", () => translate("Contrast"), 1],
  ["saturation", () => translate("Saturation"), 1],
  ["temp", () => translate("Temperature"), 1],
];

export function nodeTitle(node: Secondary, place: number): string {
  const title = translate("Correction {n}", { n: place + 2 });
  return node.label ? `${title} · ${node.label}` : title;
}

// Absent fields mean the defaults, so the page writes only what differs.
export function withMode(node: Secondary, mode: string): Secondary {
  const { mode: _, ...rest } = node;
  return mode === "serial" ? rest : { ...rest, mode };
}
export function withOn(node: Secondary, on: boolean): Secondary {
  const { off: _, ...rest } = node;
  return on ? rest : { ...rest, off: true };
}
export function withMix(node: Secondary, mix: number): Secondary {
  const { mix: _, ...rest } = node;
  return mix >= 1 ? rest : { ...rest, mix };
}
export const shownMix = (node: Secondary) => (node.mix !== undefined && node.mix > 0 ? node.mix : 1);

const newNode = (): Secondary => ({ grade: {} });
const keyedNode = (): Secondary => ({ grade: {}, key: { luma_lo: 0, luma_hi: 1, soft: 0.05 } });

export function NodesSection({ clip }: { clip: Clip }): ReactElement {
  const { list, slide, commit, now } = useWorkingList(clip, "secondaries");
  const replace = (at: number, node: Secondary) => list.map((n, i) => (i === at ? node : n));
  return (
    <Section title={translate("Nodes")} commit={() => void commit()}>
      {list.map((node, at) => (
        <div key={at} className={`${tools.card} ${node.off ? tools.offCard : ""}`} role="group" aria-label={nodeTitle(node, at)}>
          <div className={tools.nodeRow}>
            <strong className={tools.grow}>{nodeTitle(node, at)}</strong>
            <Button size="sm" variant="quiet" onClick={() => void now(list.filter((_, i) => i !== at))}>
              {translate("Remove")}
            </Button>
          </div>
          <div className={css.row}>
            <span>{translate("How it joins the node before")}</span>
            <Select label={translate("How it joins the node before")} value={node.mode ?? "serial"} options={nodeJoinModes()} disabled={at === 0}
              change={(mode) => void now(replace(at, withMode(node, mode)))} />
          </div>
          <Checkbox variant="toggle" label={translate("On")} checked={!node.off} change={(on) => void now(replace(at, withOn(node, on)))} />
          <Slider label={translate("Mix")} min={0} max={1} step={0.01} value={shownMix(node)} format={(v) => `${Math.round(v * 100)}%`}
            change={(v) => slide(replace(at, withMix(node, v)))} />
          {keyFields.map(([field, label, min, max, shown]) => (
            <Slider key={field} label={label()} min={min} max={max} step={(max - min) / 200} value={node.key?.[field] ?? shown}
              format={(v) => formats.fixed(v, 2)} change={(v) => slide(replace(at, { ...node, key: { ...node.key, [field]: v } }))} />
          ))}
          {gradeFields.map(([field, label, reach]) => (
            <Slider key={field} label={label()} min={-reach} max={reach} step={0.01} value={node.grade?.[field] ?? 0}
              format={(v) => formats.signed(v, 2)}
              change={(v) => slide(replace(at, { ...node, grade: { ...node.grade, [field]: v } as Grade }))} />
          ))}
          <Checkbox variant="toggle" label={translate("Outside the range")} checked={Boolean(node.invert)}
            change={(invert) => void now(replace(at, { ...node, invert }))} />
        </div>
      ))}
      <div className={css.acts}>
        <Button size="sm" onClick={() => void now([...list, newNode()])}>
          {translate("Add a node")}
        </Button>
        <Button size="sm" onClick={() => void now([...list, keyedNode()])}>
          {translate("Add a keyed node")}
        </Button>
      </div>
    </Section>
  );
}
