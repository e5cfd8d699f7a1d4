// What the viewer's mask handles do to a clip's masks: where a mask lies at
// a frame, a move or a size from the pointer, and the fields written either
// as keys (when the field is keyed) or into the mask itself.
import type { Anim, Clip, Key, Mask } from "../lib/records";
import { valueAt } from "../lib/timeline";
import { maskKey, putKey, type MaskField } from "./key-rows";

// The smallest size or scale a handle leaves.
export const MASK_MIN = 0.02;

export interface MaskPlace {
  x: number;
  y: number;
  s: number;
  rot: number;
}

const keyed = (anim: Anim | undefined, name: string) => (anim?.[name]?.length ?? 0) > 0;

export function maskAt(mask: Mask, index: number, anim: Anim | undefined, f: number): MaskPlace {
  const at = (field: MaskField, own: number) => valueAt(anim?.[maskKey(index, field)], f, own);
  return { x: at("x", mask.x ?? 0), y: at("y", mask.y ?? 0), s: at("s", mask.s || 1), rot: at("rot", mask.rot ?? 0) };
}

// The box of a rectangle or ellipse at its place, as fractions of the picture.
export function maskBox(mask: Mask, place: MaskPlace): { left: number; top: number; w: number; h: number } {
  const w = (mask.w ?? 0.5) * place.s;
  const h = (mask.h ?? 0.5) * place.s;
  return { left: place.x - w / 2, top: place.y - h / 2, w, h };
}

export type MaskPatch = Partial<Pick<Mask, MaskField | "w" | "h" | "points">>;

export const moveMask = (x: number, y: number): MaskPatch => ({ x, y });

// The corner at the pointer: a keyed size gets a Size key; else the mask's
// own width and height change and its size stays.
export function sizeMask(mask: Mask, index: number, anim: Anim | undefined, f: number, x: number, y: number): MaskPatch {
  const place = maskAt(mask, index, anim, f);
  const dx = Math.abs(x - place.x);
  const dy = Math.abs(y - place.y);
  if (keyed(anim, maskKey(index, "s"))) {
    const radius = Math.hypot((mask.w ?? 0.5) / 2, (mask.h ?? 0.5) / 2);
    return { s: radius === 0 ? 1 : Math.max(MASK_MIN, Math.hypot(dx, dy) / radius) };
  }
  return { w: Math.max(MASK_MIN, (2 * dx) / place.s), h: Math.max(MASK_MIN, (2 * dy) / place.s) };
}

// A polygon's point moved to the pointer; points are never keyed.
export function movePoint(mask: Mask, point: number, x: number, y: number): MaskPatch {
  return { points: (mask.points ?? []).map((p, i): [number, number] => (i === point ? [x, y] : p)) };
}

export interface MaskResult {
  masks: Mask[];
  // Only the key lists that changed.
  anim: Record<string, Key[]>;
}

const keyFields: readonly MaskField[] = ["x", "y", "s", "rot", "feather", "opacity"];

export function maskEdit(clip: Clip, index: number, f: number, patch: MaskPatch): MaskResult {
  const masks = clip.masks ?? [];
  const own: MaskPatch = {};
  const anim: Record<string, Key[]> = {};
  for (const [field, value] of Object.entries(patch) as Array<[keyof MaskPatch, MaskPatch[keyof MaskPatch]]>) {
    const name = keyFields.includes(field as MaskField) ? maskKey(index, field as MaskField) : undefined;
    if (name && typeof value === "number" && keyed(clip.anim, name)) anim[name] = putKey(clip.anim![name]!, f, value);
    else Object.assign(own, { [field]: value });
  }
  return { masks: masks.map((m, i) => (i === index ? { ...m, ...own } : m)), anim };
}

export function maskChanged(result: MaskResult, clip: Clip): boolean {
  const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
  return Object.entries(result.anim).some(([name, keys]) => !same(keys, clip.anim?.[name])) || !same(result.masks, clip.masks ?? []);
}
