// What the Media page's Bins and Clips panels share: the chosen bin and the
// find text, kept for the window.
import type { Json } from "../state/store";
import { createStore } from "../kit/page-store";
import { binsOf } from "./pool-clips";

export interface MediaPageChoice {
  bin: string;
  q: string;
}

export const mediaPageStore = createStore<MediaPageChoice>({ bin: "all", q: "" });

export function chooseMedia(change: Partial<MediaPageChoice>): void {
  mediaPageStore.set({ ...mediaPageStore.get(), ...change });
}

// A bin that is gone (or another project's) shows every clip.
export function shownBin(project: Json | undefined, bin: string): string {
  return bin === "all" || binsOf(project).some((b) => b.id === bin) ? bin : "all";
}
