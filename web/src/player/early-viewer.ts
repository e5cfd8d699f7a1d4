// The timeline viewer's canvas and compositor, made while the editor's code
// still loads, with the first frame's programs built and run once: a
// software GL builds a program's pipeline at its first draw, and then the
// viewer's own first picture would wait for it. The viewer takes them.
import type { Source } from "../lib/records";
import { PreviewCompositor } from "../preview/compositor";
import { layerAt, pairMattes, type LayerEntry, type PreviewLayer } from "../preview/layers";

export interface EarlyViewer {
  canvas: HTMLCanvasElement;
  comp: PreviewCompositor;
}

export interface WarmLayer {
  entry: LayerEntry;
  src: Source | undefined;
  pic: HTMLVideoElement;
}

let early: EarlyViewer | undefined;
let timer: ReturnType<typeof setTimeout> | undefined;
// One not taken soon is not worth its context.
const earlyLife = 10_000;

export function makeEarlyViewer(layers: readonly WarmLayer[], fps: number, W: number, H: number): void {
  if (early) return;
  const canvas = document.createElement("canvas");
  canvas.width = 16;
  canvas.height = 9;
  let comp: PreviewCompositor;
  try {
    comp = new PreviewCompositor(canvas);
  } catch {
    return;
  }
  const drawn: PreviewLayer[] = [];
  for (const { entry, src, pic } of layers) {
    const aspect = src?.w && src?.h ? src.w / src.h : 16 / 9;
    const layer = layerAt(entry, 0, fps, pic, aspect, W, H);
    if (layer) drawn.push({ ...layer, live: false, stacked: src?.stacked });
  }
  try {
    comp.draw(pairMattes(drawn), W, H);
    comp.flush();
  } catch {
    // Only a head start: the viewer draws the frame itself.
  }
  early = { canvas, comp };
  timer = setTimeout(() => takeEarlyViewer()?.comp.destroy(), earlyLife);
}

export function takeEarlyViewer(): EarlyViewer | undefined {
  const taken = early;
  early = undefined;
  clearTimeout(timer);
  return taken;
}
