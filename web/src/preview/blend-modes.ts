// The blend modes a layer can have, in the order of the mix program's numbers.
import { translate } from "../i18n/language";

export interface BlendMode {
  id: string;
  label: string;
}

const ids = ["normal", "multiply", "screen", "overlay", "soft_light", "hard_light", "add", "difference", "darken", "lighten"];

// Built when asked, so the labels are in the language the page shows.
export function blendModes(): BlendMode[] {
  const labels = [
    translate("Normal"), translate("Multiply"), translate("Screen"), translate("Overlay"), translate("Soft light"),
    translate("Hard light"), translate("Add"), translate("Difference"), translate("Darken"), translate("Lighten"),
  ];
  return ids.map((id, i) => ({ id, label: labels[i] }));
}

export const blendIndex: ReadonlyMap<string, number> = new Map(ids.map((id, i) => [id, i]));

// An unknown or missing mode draws as normal.
export const blendNumber = (id: string | undefined): number => (id === undefined ? 0 : (blendIndex.get(id) ?? 0));
