// The Letters section's choices: the lines a title's words can lie along and
// the ways its letters can move one after another. Free of React.
import { translate } from "../i18n/language";
import type { Key, UnitMove } from "../lib/records";

export interface Preset<T> {
  key: string;
  label: () => string;
  value: T;
}

type Point = [number, number];

// Labels are read when drawn, so they follow the page's language.
export const textPaths: ReadonlyArray<Preset<Point[]>> = [
  { key: "", label: () => translate("A straight line"), value: [] },
  { key: "over", label: () => translate("Over an arc"), value: [[0.1, 0.7], [0.3, 0.4], [0.5, 0.3], [0.7, 0.4], [0.9, 0.7]] },
  { key: "under", label: () => translate("Under an arc"), value: [[0.1, 0.3], [0.3, 0.6], [0.5, 0.7], [0.7, 0.6], [0.9, 0.3]] },
  { key: "wave", label: () => translate("A wave"), value: [[0.05, 0.5], [0.25, 0.35], [0.5, 0.5], [0.75, 0.65], [0.95, 0.5]] },
  { key: "rise", label: () => translate("A rising line"), value: [[0.1, 0.8], [0.9, 0.2]] },
];

const keys = (...list: Array<[number, number, string?]>): Key[] => list.map(([f, v, ease]) => (ease ? { f, v, ease } : { f, v }));
const move = (prop: string, stagger: number, list: Key[]): UnitMove => ({ prop, stagger, keys: list });

export const letterMoves: ReadonlyArray<Preset<UnitMove[]>> = [
  { key: "", label: () => translate("Moves with the rest"), value: [] },
  { key: "rise", label: () => translate("Rises in turn"), value: [move("y", 2, keys([0, 1], [10, 0, "out"])), move("opacity", 2, keys([0, 0], [8, 1]))] },
  { key: "pop", label: () => translate("Pops in turn"), value: [move("scale", 2, keys([0, 0], [8, 1, "back"])), move("opacity", 2, keys([0, 0], [2, 1]))] },
  { key: "spin", label: () => translate("Turns in"), value: [move("rot", 2, keys([0, -90], [12, 0, "out"])), move("opacity", 2, keys([0, 0], [6, 1]))] },
  { key: "wave", label: () => translate("Waves"), value: [move("y", 3, keys([0, 0], [12, -0.4, "inout"], [24, 0, "inout"]))] },
];

// JSON with each object's fields in name order, so a value the backend wrote
// back in its own field order still matches.
function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(",")}]`;
  if (value && typeof value === "object") {
    const fields = Object.entries(value).filter(([, v]) => v !== undefined).sort(([a], [b]) => (a < b ? -1 : 1));
    return `{${fields.map(([k, v]) => `${JSON.stringify(k)}:${canonical(v)}`).join(",")}}`;
  }
  return JSON.stringify(value);
}

// The first choice holding the value; an absent value is the empty list, so
// it and anything that matches no choice show the first.
export function presetKeyOf<T>(table: ReadonlyArray<Preset<T>>, value: unknown): string {
  const wanted = canonical(value ?? []);
  return table.find((p) => canonical(p.value) === wanted)?.key ?? "";
}
