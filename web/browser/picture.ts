// Whether a viewer's picture is on screen, judged from a screenshot: a canvas
// read back holds what its player drew even where something covers it, so
// only the screen tells a hidden picture. The screenshot is decoded in the
// page and compared, cell by cell, with what the canvas drew and, when told,
// with the backend's still of the frame.
import type { Locator, Page } from "playwright-core";
import { backend } from "./backend";

// A frame the backend draws: a timeline's at a frame, or a source's.
export type Still = { tl: string; at: number } | { src: string; frame: number };

export interface PictureCheck {
  // The picture's width over its height (the timeline's; 16:9 unless told).
  aspect?: number;
  // The project of `still`, which the shown picture must look like.
  project?: string;
  still?: Still;
  ms?: number;
}

const cols = 16;
const rows = 9;
// Levels apart at most: a cell the screen shows as drawn, and one that looks
// like the backend's (its own scaling, JPEG and colour path).
const sameCell = 12;
const likeStill = 24;
// Cells an overlay may cover (a level meter, mask boxes) and still pass.
const shownShare = 0.85;
// A drawn cell brighter than this in any channel is more than black.
const black = 24;

type Grid = number[];

// The frame the page's timeline player stands on, of the timeline on screen.
export function recordStill(page: Page): Promise<Still> {
  return page.evaluate(() => {
    const { players, getState } = (window as unknown as { __tulvo: { players: { record?: { clock: { get(): number } } }; getState(): { shown?: { id: string } } } }).__tulvo;
    return { tl: getState().shown!.id, at: Math.floor(players.record!.clock.get()) };
  });
}

async function stillOf(project: string, still: Still): Promise<string> {
  const query = "tl" in still ? `tl=${encodeURIComponent(still.tl)}&at=${still.at}` : `src=${encodeURIComponent(still.src)}&frame=${still.frame}`;
  const answer = await fetch(`${backend.url}/api/frame?project=${project}&${query}&w=320`, { headers: { Authorization: `Bearer ${backend.token}` } });
  if (!answer.ok) throw new Error(`GET /api/frame: ${answer.status} ${await answer.text()}`);
  return Buffer.from(await answer.arrayBuffer()).toString("base64");
}

// The mean RGB of each cell over the picture's middle (a twentieth in from
// each side, clear of a frame's outline): on the screen, on the canvas and
// on the still, which is the picture alone.
function gridsOf(canvas: Locator, shot: Buffer, aspect: number, still: string | undefined) {
  return canvas.evaluate(
    async (cv: HTMLCanvasElement, { shot, still, aspect, cols, rows }) => {
      const decode = (b64: string, type: string) =>
        createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type }), { colorSpaceConversion: "none" });
      const grid = (source: CanvasImageSource, w: number, h: number, fit: boolean): number[] => {
        const g = Object.assign(document.createElement("canvas"), { width: w, height: h }).getContext("2d", { willReadFrequently: true })!;
        g.drawImage(source, 0, 0);
        const { data } = g.getImageData(0, 0, w, h);
        let pw = w;
        let ph = h;
        if (fit) {
          ph = w / aspect;
          if (ph > h) [pw, ph] = [h * aspect, h];
        }
        const x0 = (w - pw) / 2 + pw / 20;
        const y0 = (h - ph) / 2 + ph / 20;
        const cw = (pw * 0.9) / cols;
        const ch = (ph * 0.9) / rows;
        const out: number[] = [];
        for (let r = 0; r < rows; r++) {
          for (let c = 0; c < cols; c++) {
            const sum = [0, 0, 0];
            let n = 0;
            for (let y = Math.floor(y0 + r * ch); y < Math.floor(y0 + (r + 1) * ch); y++) {
              for (let x = Math.floor(x0 + c * cw); x < Math.floor(x0 + (c + 1) * cw); x++) {
                const i = (y * w + x) * 4;
                sum[0] += data[i];
                sum[1] += data[i + 1];
                sum[2] += data[i + 2];
                n++;
              }
            }
            out.push(...sum.map((s) => s / Math.max(1, n)));
          }
        }
        return out;
      };
      const screen = await decode(shot, "image/png");
      const drawn = grid(cv, cv.width, cv.height, true);
      const shown = grid(screen, screen.width, screen.height, true);
      const frame = still ? await decode(still, "image/jpeg") : undefined;
      return { drawn, shown, still: frame ? grid(frame, frame.width, frame.height, false) : undefined };
    },
    { shot: shot.toString("base64"), still, aspect, cols, rows },
  );
}

// What is wrong with the picture on screen, or nothing when it shows.
function fault(drawn: Grid, shown: Grid, still: Grid | undefined): string | undefined {
  if (drawn.every((v) => v <= black)) return "the player drew only black";
  let alike = 0;
  for (let i = 0; i < shown.length; i += 3) {
    if (Math.max(...[0, 1, 2].map((k) => Math.abs(shown[i + k] - drawn[i + k]))) <= sameCell) alike++;
  }
  const cells = shown.length / 3;
  if (alike < cells * shownShare) {
    const say = (g: Grid) => `rgb(${g.slice(0, 3).map(Math.round).join(",")})`;
    return `the screen shows ${alike} of ${cells} cells as the player drew them (top left drawn ${say(drawn)}, shown ${say(shown)})`;
  }
  if (still) {
    const off = shown.reduce((sum, v, i) => sum + Math.abs(v - still[i]), 0) / shown.length;
    if (off > likeStill) return `the picture shown is ${off.toFixed(1)} levels off the backend's still on average`;
  }
  return undefined;
}

// Waits until the picture in `area` (a viewer, or the Lite stage) shows on
// screen, and fails saying what the screen shows instead.
export async function expectPicture(area: Locator, { aspect = 16 / 9, project, still, ms = 15_000 }: PictureCheck = {}): Promise<void> {
  if (still && !project) throw new Error("a still needs its project");
  const frame = still ? await stillOf(project!, still) : undefined;
  const canvas = area.locator("canvas").first();
  const end = Date.now() + ms;
  for (;;) {
    const { drawn, shown, still: reference } = await gridsOf(canvas, await canvas.screenshot(), aspect, frame);
    const wrong = fault(drawn, shown, reference);
    if (!wrong) return;
    if (Date.now() > end) throw new Error(`the picture does not show: ${wrong}`);
    await area.page().waitForTimeout(250);
  }
}
