// The timeline viewer's canvas and compositor, made while the editor's code
// still loads, with the first frame's programs built and run once: a
// software GL builds a program's pipeline at its first draw, and then the
// viewer's own first picture would wait for it. On a project's Edit page the
// Edit dock is built at once and the first frame drawn in the viewer's place
// as soon as its media has it, before the editor is built around it. The
// viewer takes them.
import { canvasClass, viewerFrame } from "../inspector/viewer-frame";
import type { Source } from "../lib/records";
import type { EarlyShow } from "../loading/early-reads";
import { PreviewCompositor } from "../preview/compositor";
import { needsBackend } from "../preview/effects";
import { layerAt, pairMattes, type LayerEntry, type PreviewLayer } from "../preview/layers";
import "../styles/page";
import { tellFirstPicture } from "../view/dock-build";
import { buildEarlyDock } from "../view/early-dock";
import { editLayout } from "../view/edit-layout";
import { inputSpace } from "./frame";

export interface EarlyViewer {
  canvas: HTMLCanvasElement;
  comp: PreviewCompositor;
  // The stand-in for the viewer's panel the picture was drawn in.
  frame?: HTMLElement;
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

function frameLayers(layers: readonly WarmLayer[], fps: number, W: number, H: number, colour: boolean): PreviewLayer[] {
  const drawn: PreviewLayer[] = [];
  for (const { entry, src, pic } of layers) {
    // As the player takes it: the source's size, else the video's own.
    const aspect = src?.w && src?.h ? src.w / src.h : pic.videoWidth && pic.videoHeight ? pic.videoWidth / pic.videoHeight : 16 / 9;
    const layer = layerAt(entry, 0, fps, pic, aspect, W, H);
    if (layer) drawn.push({ ...layer, live: false, stacked: src?.stacked, input: colour ? inputSpace(src) : undefined });
  }
  return drawn;
}

const hasFrame = (v: HTMLVideoElement) => v.readyState >= 2 && !v.seeking;

// Settles once every video has its frame, or one of them failed (false).
function framesIn(videos: readonly HTMLVideoElement[]): Promise<boolean> {
  const events = ["loadeddata", "seeked", "error"];
  return new Promise((done) => {
    const check = () => {
      const failed = videos.some((v) => v.error);
      if (!failed && !videos.every(hasFrame)) return;
      for (const v of videos) for (const name of events) v.removeEventListener(name, check);
      done(!failed);
    };
    for (const v of videos) for (const name of events) v.addEventListener(name, check);
    check();
  });
}

// Draws the frame in the Edit dock's timeline viewer once its media has it;
// settles once drawn, or when it is not to be. The canvas is put in the
// panel's place at once, so the viewer can take it whatever comes first.
async function showEarly(viewer: EarlyViewer, layers: readonly WarmLayer[], fps: number, W: number, H: number, show: EarlyShow): Promise<void> {
  // In a task of its own: the media's own steps on this thread come first.
  await new Promise((next) => setTimeout(next));
  // The viewer, come first, draws the frame itself.
  if (early !== viewer) return;
  const dock = buildEarlyDock(editLayout());
  const record = dock?.api.getPanel("record");
  const body = dock?.bodies.record;
  // A stored layout can have it closed or behind another tab.
  if (!record || !body || !record.group.api.isVisible || record.group.activePanel !== record) return;
  const { frame, stage } = viewerFrame();
  body.append(frame);
  viewer.canvas.className = canvasClass;
  stage.prepend(viewer.canvas);
  viewer.frame = frame;
  // An effect only the backend draws is left to the viewer.
  if (frameLayers(layers, fps, W, H, show.colour).some((l) => needsBackend(l, false))) return;
  if (!(await framesIn(layers.map((l) => l.pic)))) return;
  // Taken meanwhile: the viewer draws it itself.
  if (early !== viewer) return;
  const { canvas, comp } = viewer;
  const dpr = window.devicePixelRatio || 1;
  canvas.width = Math.max(1, Math.round(canvas.clientWidth * dpr));
  canvas.height = Math.max(1, Math.round(canvas.clientHeight * dpr));
  const draw = () => {
    comp.view = show.colour ? "rec709" : "";
    comp.draw(pairMattes(frameLayers(layers, fps, W, H, show.colour)), W, H);
    comp.flush();
  };
  draw();
  // A LUT or colour table that comes later draws the frame again, until the
  // viewer takes the compositor.
  comp.onReady = () => early === viewer && draw();
  tellFirstPicture("drawn");
}

// `show` is given when the frame is to be drawn on the page; the answer
// settles once it is drawn, or will not be.
export function makeEarlyViewer(layers: readonly WarmLayer[], fps: number, W: number, H: number, show?: EarlyShow): Promise<void> {
  if (early) return Promise.resolve();
  const canvas = document.createElement("canvas");
  canvas.width = 16;
  canvas.height = 9;
  let comp: PreviewCompositor;
  try {
    comp = new PreviewCompositor(canvas);
  } catch {
    return Promise.resolve();
  }
  const made: EarlyViewer = { canvas, comp };
  early = made;
  timer = setTimeout(() => {
    const left = takeEarlyViewer();
    left?.comp.destroy();
    left?.frame?.remove();
  }, earlyLife);
  // The GPU builds the programs' pipelines while the dock is built.
  try {
    comp.view = show?.colour ? "rec709" : "";
    comp.draw(pairMattes(frameLayers(layers, fps, W, H, show?.colour ?? false)), W, H);
    comp.flush();
  } catch {
    // Only a head start: the viewer draws the frame itself.
  }
  return show ? showEarly(made, layers, fps, W, H, show).catch(() => undefined) : Promise.resolve();
}

export function takeEarlyViewer(): EarlyViewer | undefined {
  const taken = early;
  early = undefined;
  clearTimeout(timer);
  return taken;
}
