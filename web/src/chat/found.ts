// What the editor found against a proposal's brief: items with the same
// text are one row, missed before open before met.
import type { Json } from "../state/store";

export type BriefState = "missed" | "open" | "met";

export interface BriefRow {
  text: string;
  state: BriefState;
  reason: string;
}

const normal = (text: string) => text.toLowerCase().replace(/\s+/g, " ").replace(/[\s.,;:!]+$/, "").trim();
const order: BriefState[] = ["missed", "open", "met"];

export function briefRows(brief: readonly Json[]): BriefRow[] {
  const groups = new Map<string, Json[]>();
  for (const item of brief) {
    const key = normal(String(item.text ?? ""));
    groups.set(key, [...(groups.get(key) ?? []), item]);
  }
  const rows: BriefRow[] = [];
  for (const items of groups.values()) {
    const state = order.find((s) => items.some((i) => i.state === s)) ?? "open";
    const reasons: string[] = [];
    const seen = new Set<string>();
    for (const item of items) {
      if (item.state !== "missed") continue;
      const why = String(item.note || item.found || "");
      if (!why || seen.has(normal(why))) continue;
      seen.add(normal(why));
      reasons.push(why);
    }
    rows.push({ text: String(items[0].text ?? ""), state, reason: reasons.join(" · ") });
  }
  return rows.sort((a, b) => order.indexOf(a.state) - order.indexOf(b.state));
}
