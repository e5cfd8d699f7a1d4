// What the Render panel shows and sends: each preset's line, the range, and
// the target file with the extension the chosen format writes.
import { translate } from "../i18n/language";
import type { Timeline } from "../lib/records";
import type { RenderOrder } from "../loading/actions";

export interface Preset {
  id: string;
  label: string;
  ext?: string;
  scale?: number;
  quality?: string;
}

// The custom delivery fields, as sent in `deliver`.
export type Deliver = Record<string, string | number | boolean>;

export const startingCustom: Deliver = { container: "mov", codec: "prores", profile: "hq", audio: "pcm24" };

export function choosePreset(presets: readonly Preset[], id: string): Preset | undefined {
  return presets.find((p) => p.id === id) ?? presets[0];
}

// The backend names its presets in English; the quick look's name has words
// in it, the others are the names of their formats.
export function presetName(preset: Preset): string {
  return preset.id === "quick" ? translate("H.264 · half size · quick look") : preset.label;
}

export const evenSize = (value: number) => Math.max(2, 2 * Math.round(value / 2));

export function presetLine(preset: Preset, tl: Timeline): string {
  const scale = preset.scale ?? 1;
  return [
    `${evenSize(tl.w * scale)}×${evenSize(tl.h * scale)}`,
    `${tl.fps} fps`,
    preset.quality === "full" ? translate("from the original files") : translate("from the proxies"),
  ].join(" · ");
}

export function timelineEnd(tl: Timeline): number {
  return tl.clips.reduce((end, c) => Math.max(end, c.at + c.len), 0);
}

export function renderRange(tl: Timeline, range: "all" | "marks", recIn?: number | null, recOut?: number | null): [number, number] {
  if (range === "marks" && recIn != null && recOut != null) return [recIn, recOut];
  return [0, timelineEnd(tl)];
}

export function targetExtension(preset: Preset | undefined, custom: Deliver | undefined): string {
  if (custom) return custom.sequence ? "" : String(custom.container || "mov");
  return preset?.ext || "mp4";
}

// The chosen path with its extension replaced; a path without one is kept.
export function targetPath(chosen: string, ext: string): string {
  const m = /\.[^./\\]*$/.exec(chosen);
  if (!chosen || !m) return chosen;
  return chosen.slice(0, m.index) + "." + ext;
}

// A path already ending as the format writes it was confirmed in the save
// dialog, so it replaces the file; any other is numbered when it exists.
export function renderOrder(
  preset: Preset,
  [from, to]: [number, number],
  chosen: string,
  custom: Deliver | undefined,
): RenderOrder {
  const path = targetPath(chosen, targetExtension(preset, custom));
  return {
    preset: preset.id,
    from,
    to,
    path: path || undefined,
    deliver: custom,
    fileMode: path && path === chosen ? "replace" : "number",
  };
}

// Where "Choose…" opens: the target, else the renders folder and the
// timeline's name made safe for a file name.
export function savePath(target: string, folder: string, tl: Timeline, ext: string): string {
  if (target) return target;
  return `${folder}/${tl.name.replace(/[/:]/g, "-")}.${ext}`;
}

// A bitrate as the backend takes it: digits, a fraction, an optional k or M;
// an empty field sets none.
export const bitrateOk = (text: unknown) => text === undefined || text === "" || /^\d+(\.\d+)?[kM]?$/.test(String(text));
