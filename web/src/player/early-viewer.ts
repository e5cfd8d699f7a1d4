// The timeline viewer's canvas and compositor, made while the editor's code
// still loads, with the first frame's programs built and run once: a
// software GL builds a program's pipeline at its first draw, and then the
// viewer's own first picture would wait for it. On a project's Edit page the
// Edit dock is built while the first frame's media is still asked for, and
// the frame drawn in the viewer's place as soon as its media has it, before
// the editor is built around it. The viewer takes them.
import { canvasClass, viewerFrame } from "../inspector/viewer-frame";
import { nextTask } from "../lib/next-task";
import type { Source } from "../lib/records";
import type { EarlyShow } from "../loading/early-reads";
import { PreviewCompositor } from "../preview/compositor";
import { needsBackend } from "../preview/effects";
import { layerAt, pairMattes, type LayerEntry, type PreviewLayer } from "../preview/layers";
import "../styles/page";
import { tellFirstPicture } from "../view/first-picture";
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
const placeFrames = 5;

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

// Whether the canvas made last has drawn the first frame's layers.
let warmed = false;
// Settles with the stand-in's stage once it is in the Edit dock's timeline
// viewer; asked for once in the page's life.
let placing: Promise<HTMLElement | undefined> | undefined;

// The canvas and its compositor, made at the first ask after the viewer
// took the last; none where the window gives no WebGL2.
function openViewer(): EarlyViewer | undefined {
  if (early) return early;
  const canvas = document.createElement("canvas");
  canvas.width = 16;
  canvas.height = 9;
  let comp: PreviewCompositor;
  try {
    comp = new PreviewCompositor(canvas);
  } catch {
    return undefined;
  }
  const made: EarlyViewer = { canvas, comp };
  early = made;
  warmed = false;
  timer = setTimeout(() => {
    const left = takeEarlyViewer();
    left?.comp.destroy();
    left?.frame?.remove();
  }, earlyLife);
  return made;
}

// The Edit dock built and the stand-in for its timeline viewer put in the
// viewer's place; its stage, where the canvas goes once the frame is drawn:
// a warm-up draw on a canvas on the page would show. None when the stored
// layout has the viewer closed or behind another tab, or the viewer came first.
async function placeEarly(): Promise<HTMLElement | undefined> {
  // In a task of its own: what the page's entry waits for comes first. The
  // canvas is made while the dock's code, the largest, is still compiling.
  await nextTask();
  const viewer = openViewer();
  if (!viewer) return undefined;
  const { buildEarlyDock } = await import("../view/early-dock");
  const dock = await buildEarlyDock(editLayout());
  const record = dock?.api.getPanel("record");
  const body = dock?.bodies.record;
  if (early !== viewer || !record || !body || !record.group.api.isVisible || record.group.activePanel !== record) return undefined;
  const { frame, stage } = viewerFrame();
  // At the size of the panel's place in its group: the dock puts a panel's
  // body over that place only in its next animation frame.
  const place = record.group.element.querySelector<HTMLElement>(".dv-content-container");
  if (place) {
    frame.style.width = `${place.clientWidth}px`;
    frame.style.height = `${place.clientHeight}px`;
  }
  body.append(frame);
  viewer.frame = frame;
  return stage;
}

function placed(): Promise<HTMLElement | undefined> {
  placing ??= placeEarly().catch(() => undefined);
  return placing;
}

// Once the page is known to open on the Edit page (`show`), its dock and the
// viewer's canvas are made at once, before the first frame's media is known.
export function startEarlyViewer(show: Promise<EarlyShow | undefined>): void {
  void show.then((how) => how && placed());
}

// A canvas drawn before its stage has a size would be drawn at none.
async function sized(stage: HTMLElement): Promise<boolean> {
  for (let frames = 0; stage.clientWidth === 0 || stage.clientHeight === 0; frames++) {
    if (frames === placeFrames) return false;
    await new Promise((next) => requestAnimationFrame(next));
  }
  return true;
}

// Draws the frame in the Edit dock's timeline viewer once its media has it;
// settles once drawn, or when it is not to be.
async function showEarly(viewer: EarlyViewer, layers: readonly WarmLayer[], fps: number, W: number, H: number, show: EarlyShow): Promise<void> {
  // An effect only the backend draws is left to the viewer.
  if (frameLayers(layers, fps, W, H, show.colour).some((l) => needsBackend(l, false))) return;
  const stage = await placed();
  if (!stage || !(await framesIn(layers.map((l) => l.pic)))) return;
  // Taken meanwhile: the viewer draws it itself.
  if (early !== viewer) return;
  const { canvas, comp } = viewer;
  canvas.className = canvasClass;
  stage.prepend(canvas);
  if (!(await sized(stage)) || early !== viewer) return;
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

// The first frame's programs built and run once on the canvas. `show` is
// given when the frame is to be drawn on the page; the answer settles once
// it is drawn, or will not be.
export function makeEarlyViewer(layers: readonly WarmLayer[], fps: number, W: number, H: number, show?: EarlyShow): Promise<void> {
  const viewer = openViewer();
  if (!viewer || warmed) return Promise.resolve();
  warmed = true;
  // The GPU builds the programs' pipelines while the page waits for the media.
  try {
    viewer.comp.view = show?.colour ? "rec709" : "";
    viewer.comp.draw(pairMattes(frameLayers(layers, fps, W, H, show?.colour ?? false)), W, H);
    viewer.comp.flush();
  } catch {
    // Only a head start: the viewer draws the frame itself.
  }
  return show ? showEarly(viewer, layers, fps, W, H, show).catch(() => undefined) : Promise.resolve();
}

export function takeEarlyViewer(): EarlyViewer | undefined {
  const viewer = early;
  early = undefined;
  clearTimeout(timer);
  return viewer;
}
