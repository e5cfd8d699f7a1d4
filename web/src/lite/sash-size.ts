// The size a drag on one of the Lite page's handles asks for, in whole
// pixels, kept inside that handle's bounds for the page's box.
import type { SashName } from "./lite-store";

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const bounds: Record<SashName, { lowest: number; highest: (width: number, height: number) => number }> = {
  left: { lowest: 200, highest: (width) => Math.min(520, width / 3) },
  right: { lowest: 260, highest: (width) => Math.min(620, width / 2.5) },
  track: { lowest: 140, highest: (_width, height) => height - 220 },
};

export function sashSize(which: SashName, box: Box, x: number, y: number): number {
  const wanted = which === "left" ? x - box.left : which === "right" ? box.right - x : box.bottom - y;
  const { lowest, highest } = bounds[which];
  // On a page too small for both bounds the lowest wins.
  const most = Math.floor(highest(box.right - box.left, box.bottom - box.top));
  return Math.max(lowest, Math.min(most, Math.round(wanted)));
}
