// The Keyframes graph's maths: a 100 × 100 space stretched over the panel,
// frames across, the row's range down (high at the top).
import type { Key } from "../lib/records";
import { valueAt } from "../lib/timeline";
import type { KeyRow } from "./key-rows";

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

type Range = Pick<KeyRow, "low" | "high">;

const clamp01 = (t: number) => Math.min(1, Math.max(0, t));

// A one-frame clip still gets a graph from frame 0 to 1.
export const keySpan = (length: number) => Math.max(1, length - 1);

export const frameX = (f: number, span: number) => (f / span) * 100;

export const valueY = (v: number, row: Range) => ((row.high - v) / (row.high - row.low || 1)) * 100;

// The frame and value under the pointer, always within the graph.
export function pointerKey(x: number, y: number, box: Box, span: number, row: Range): { f: number; v: number } {
  const across = clamp01((x - box.left) / (box.width || 1));
  const down = clamp01((y - box.top) / (box.height || 1));
  return { f: Math.round(across * span), v: row.high - down * (row.high - row.low) };
}

// The curve as an SVG polyline's points: 201 samples over the span.
export function curvePoints(keys: readonly Key[], span: number, row: KeyRow): string {
  const points: string[] = [];
  for (let i = 0; i <= 200; i++) {
    const f = (i / 200) * span;
    points.push(`${frameX(f, span)},${valueY(valueAt(keys, f, row.base), row)}`);
  }
  return points.join(" ");
}

// A press on the graph: the new key replaces any at its frame. Answers the
// list and where the new key sits in it.
export function addKey(keys: readonly Key[], f: number, v: number): { keys: Key[]; index: number } {
  const added: Key = { f, v };
  const next = [...keys.filter((k) => k.f !== f), added].sort((a, b) => a.f - b.f);
  return { keys: next, index: next.indexOf(added) };
}

// A dragged key stays strictly between its neighbours and keeps its ease.
export function dragKey(keys: readonly Key[], index: number, f: number, v: number, span: number): Key[] {
  const lo = index > 0 ? keys[index - 1].f + 1 : 0;
  const hi = index < keys.length - 1 ? keys[index + 1].f - 1 : span;
  const frame = Math.min(hi, Math.max(lo, f));
  return keys.map((k, i) => (i === index ? { ...k, f: frame, v } : k));
}

export function easeKey(keys: readonly Key[], index: number, ease: string): Key[] {
  return keys.map((k, i) => (i !== index ? k : ease === "linear" ? { f: k.f, v: k.v } : { f: k.f, v: k.v, ease }));
}

// The playhead's place across the graph for the record clock.
export const playheadX = (clock: number, clipStart: number, span: number) => frameX(clock - clipStart, span);
