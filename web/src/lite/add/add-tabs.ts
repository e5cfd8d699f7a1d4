// The Add panel's tabs and the choice of tab after an import, free of React.
import { translate } from "../../i18n/language";
import type { IconName } from "../../kit/icons";

export type LiteTab = "media" | "audio" | "text" | "captions" | "transitions" | "effects" | "adjust";

export const liteAddTabs: ReadonlyArray<{ id: LiteTab; label: () => string; icon: IconName }> = [
  { id: "media", label: () => translate("Media"), icon: "film" },
  { id: "audio", label: () => translate("Audio"), icon: "audio" },
  { id: "text", label: () => translate("Text"), icon: "type" },
  { id: "captions", label: () => translate("Captions"), icon: "captions" },
  { id: "transitions", label: () => translate("Transitions"), icon: "dissolve" },
  { id: "effects", label: () => translate("Effects"), icon: "layers" },
  { id: "adjust", label: () => translate("Adjust"), icon: "sliders" },
];

// The looks offered as caption styles, in the order shown.
export const captionLooks = ["clean", "bold_caption", "karaoke", "boxed", "impact", "comic"];

// Effects a first-time editor would not reach for from a tile.
export const hiddenEffects = new Set(["chroma_key", "luma_key", "fill_blur", "smooth_slow", "steps", "shadow"]);

// The window event naming the kinds just imported.
export const showImportedEvent = "tulvo-show-imported";

// Sounds show on Audio, the rest on Media; the first tab other than the
// current one wins, so films and music imported on Media show Audio.
export function tabForImported(kinds: readonly string[], current: LiteTab): LiteTab {
  const tabs = [...new Set(kinds.map((k): LiteTab => (k === "sound" ? "audio" : "media")))];
  return tabs.find((t) => t !== current) ?? tabs[0] ?? "media";
}

// The tab a key on the tab row moves to, clamped at the ends.
export function tabAfterKey(key: string, at: number, count: number): number | undefined {
  if (key === "ArrowRight") return Math.min(count - 1, at + 1);
  if (key === "ArrowLeft") return Math.max(0, at - 1);
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  return undefined;
}

// Narrow once the labels overflow; wide again only once the row is back to
// the width they needed, so it does not flicker at the edge.
export function nextNarrow(narrow: boolean, needed: number, row: { scrollWidth: number; clientWidth: number }): { narrow: boolean; needed: number } {
  if (!narrow) return row.scrollWidth > row.clientWidth ? { narrow: true, needed: row.scrollWidth } : { narrow, needed };
  return row.clientWidth < needed ? { narrow, needed } : { narrow: false, needed };
}
