// The values a clip can key, as the Keyframes panel offers them, and the
// key names of mask fields, which the viewer's mask handles share.
import { translate } from "../i18n/language";
import type { Clip, Key, Mask } from "../lib/records";
import { catalogLabel } from "../edits/catalog";
import type { ParamDecl } from "../edits/motion-library";

export interface KeyRow {
  key: string;
  label: string;
  low: number;
  high: number;
  base: number;
}

const row = (key: string, label: string, low: number, high: number, base: number): KeyRow => ({ key, label, low, high, base });

export const pictureKeyRows = (): KeyRow[] => [
  row("opacity", translate("Opacity"), 0, 1, 1),
  row("scale", translate("Zoom"), 0, 4, 1),
  row("x", translate("Position X"), -1, 1, 0),
  row("y", translate("Position Y"), -1, 1, 0),
  row("rot", translate("Turn"), -180, 180, 0),
  row("rot_x", translate("Tilt"), -90, 90, 0),
  row("rot_y", translate("Swing"), -90, 90, 0),
  row("speed", translate("Speed"), -4, 8, 1),
  row("exposure", translate("Exposure"), -4, 4, 0),
  row("contrast", translate("Contrast"), -1, 1, 0),
  row("saturation", translate("Saturation"), -1, 1, 0),
  row("temp", translate("Temperature"), -1, 1, 0),
  row("tint", translate("Tint"), -1, 1, 0),
  row("hue", translate("Hue"), -180, 180, 0),
];

export const soundKeyRows = (): KeyRow[] => [
  row("gain", translate("Volume"), -60, 12, 0),
  row("pan", translate("Pan"), -1, 1, 0),
  row("speed", translate("Speed"), -4, 8, 1),
];

export type MaskField = "x" | "y" | "s" | "rot" | "feather" | "opacity";

export const maskKey = (index: number, field: MaskField) => `mask${index}.${field}`;

// A size or opacity of 0 reads as unset, as the engine reads it.
export function maskFields(mask: Mask): Array<{ field: MaskField; label: string; low: number; high: number; base: number }> {
  const across = mask.shape === "poly" ? -1 : 0;
  return [
    { field: "x", label: translate("Across"), low: across, high: 1, base: mask.x ?? 0 },
    { field: "y", label: translate("Down"), low: across, high: 1, base: mask.y ?? 0 },
    { field: "s", label: translate("Size"), low: 0, high: 4, base: mask.s || 1 },
    { field: "rot", label: translate("Turn"), low: -180, high: 180, base: mask.rot ?? 0 },
    { field: "feather", label: translate("Soften"), low: 0, high: 0.3, base: mask.feather ?? 0 },
    { field: "opacity", label: translate("Opacity"), low: 0, high: 1, base: mask.opacity || 1 },
  ];
}

export function shapeWord(shape: string): string {
  if (shape === "rect") return translate("Rectangle");
  if (shape === "ellipse") return translate("Ellipse");
  return translate("Shape");
}

export function maskKeyRows(masks: readonly Mask[]): KeyRow[] {
  return masks.flatMap((mask, index) =>
    maskFields(mask).map(({ field, label, low, high, base }) => row(maskKey(index, field), `${shapeWord(mask.shape)} ${index + 1} · ${label}`, low, high, base)),
  );
}

// What the artist reads for a keyed value's stored name: the row's label, a
// corner of the pin, or an effect's name; never the name itself.
export function keyedLabel(clip: Clip, name: string): string {
  const known = [...pictureKeyRows(), ...soundKeyRows(), ...maskKeyRows(clip.masks ?? [])].find((r) => r.key === name);
  if (known) return known.label;
  // A mask's keys outlive the mask they were made for.
  const mask = /^mask(\d+)\.(\w+)$/.exec(name);
  if (mask) {
    const field = maskFields({} as Mask).find((f) => f.field === mask[2]);
    return `${shapeWord("")} ${Number(mask[1]) + 1}${field ? ` · ${field.label}` : ""}`;
  }
  const corner = /^pin([0-3])[xy]$/.exec(name);
  if (corner) return translate("Corner {n}", { n: Number(corner[1]) + 1 });
  return catalogLabel(name);
}

export const motionKeyPrefix = "param:";

export function motionKeyRows(clip: Clip, params: ReadonlyArray<[string, ParamDecl]>): KeyRow[] {
  return params
    .filter(([, p]) => p.type === "number")
    .map(([name, p]) => {
      const given = clip.motion?.params?.[name];
      const r = typeof given === "number" ? given : typeof p.default === "number" ? p.default : 0;
      return row(motionKeyPrefix + name, p.label || name, p.min ?? Math.min(0, r), p.max ?? Math.max(1, 2 * r), r);
    });
}

// A sound clip keys its sound alone; a motion graphic keys its parameters
// and picture but not masks.
export function keyRowsFor(clip: Clip, sound: boolean, params: ReadonlyArray<[string, ParamDecl]>): KeyRow[] {
  if (sound) return soundKeyRows();
  return [...motionKeyRows(clip, params), ...pictureKeyRows(), ...(clip.motion ? [] : maskKeyRows(clip.masks ?? []))];
}

// The stored list of a row: a motion parameter's from the motion record.
export function storedKeys(clip: Clip, key: string): Key[] {
  if (key.startsWith(motionKeyPrefix)) return clip.motion?.keys?.[key.slice(motionKeyPrefix.length)] ?? [];
  return clip.anim?.[key] ?? [];
}

// A key at frame f put into a sorted list: one already there is replaced,
// keeping its ease.
export function putKey(keys: readonly Key[], f: number, v: number): Key[] {
  const at = keys.findIndex((k) => k.f === f);
  if (at >= 0) return keys.map((k, i) => (i === at ? { ...k, v } : k));
  return [...keys, { f, v }].sort((a, b) => a.f - b.f);
}
