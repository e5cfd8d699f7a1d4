// The blend modes a layer can have, in the order of the mix program's numbers.
import { translateIn } from "../i18n/language";

export interface BlendMode {
  id: string;
  label: string;
}

const ids = ["normal", "multiply", "screen", "overlay", "soft_light", "hard_light", "add", "difference", "darken", "lighten"];

// Built when asked, so the labels are in the language the page shows.
export function blendModes(): BlendMode[] {
  // Literal calls, so the tables' check finds each text.
  const labels = [
    translateIn("blend mode", "Normal"),
    translateIn("blend mode", "Multiply"),
    translateIn("blend mode", "Screen"),
    translateIn("blend mode", "Overlay"),
    translateIn("blend mode", "Soft light"),
    translateIn("blend mode", "Hard light"),
    translateIn("blend mode", "Add"),
    translateIn("blend mode", "Difference"),
    translateIn("blend mode", "Darken"),
    translateIn("blend mode", "Lighten"),
  ];
  return ids.map((id, i) => ({ id, label: labels[i] }));
}

export const blendIndex: ReadonlyMap<string, number> = new Map(ids.map((id, i) => [id, i]));

// An unknown or missing mode draws as normal.
export const blendNumber = (id: string | undefined): number => (id === undefined ? 0 : (blendIndex.get(id) ?? 0));
