// Whether a picture is on screen, judged from a screenshot: a canvas read
// back holds what its player drew (and an image what it loaded) even where
// something covers it, so only the screen tells a hidden picture. The
// screenshot is decoded in the page and compared, cell by cell, with what
// the canvas drew or the image holds and, when told, with the backend's
// still of the frame.
import { readFileSync } from "node:fs";
import { join } from "node:path";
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
// The share of cells that must show as drawn: of all, and of those with
// something drawn in them, where the viewer's own handles (a mask's outline
// and points) lie over the picture's lit part.
const shownShare = 0.85;
const litShare = 0.5;
// A cell with a pixel brighter than this in any channel has something in it.
const black = 24;

// A cell's mean R, G and B, and its brightest channel.
type Cell = [number, number, number, number];

// The page's word for a text in a language's table (English where it has none).
export const said = (code: string, text: string): string =>
  JSON.parse(readFileSync(join(import.meta.dirname, `../src/i18n/tables/${code}.json`), "utf8"))[text] ?? text;

// A viewer by its name in the page's language (English unless told; English
// has no table).
export function viewerIn(page: Page, name: "Timeline Viewer" | "Source" = "Timeline Viewer", code?: string): Locator {
  return page.getByRole("region", { name: code && code !== "en-US" ? said(code, name) : name, exact: true });
}

// The frame the page's timeline player stands on, of the timeline on screen.
export function recordStill(page: Page): Promise<Still> {
  return page.evaluate(() => {
    const { players, getState } = (window as unknown as { __tulvo: { players: { record?: { clock: { get(): number } } }; getState(): { shown?: { id: string } } } }).__tulvo;
    return { tl: getState().shown!.id, at: Math.floor(players.record!.clock.get()) };
  });
}

// The frame the page's source player stands on, of the source it shows.
export function sourceStill(page: Page): Promise<Still> {
  return page.evaluate(() => {
    const source = (window as unknown as { __tulvo: { players: { source?: { clock: { get(): number }; view?: { tl: { id: string } } } } } }).__tulvo.players.source!;
    return { src: source.view!.tl.id.replace(/^src:/, ""), frame: Math.floor(source.clock.get()) };
  });
}

async function stillOf(project: string, still: Still): Promise<string> {
  const query = "tl" in still ? `tl=${encodeURIComponent(still.tl)}&at=${still.at}` : `src=${encodeURIComponent(still.src)}&frame=${still.frame}`;
  const answer = await fetch(`${backend.url}/api/frame?project=${project}&${query}&w=320`, { headers: { Authorization: `Bearer ${backend.token}` } });
  if (!answer.ok) throw new Error(`GET /api/frame: ${answer.status} ${await answer.text()}`);
  return Buffer.from(await answer.arrayBuffer()).toString("base64");
}

// Each cell of the picture's middle (a twentieth in from each side, clear of
// a frame's outline) as its mean R, G, B and its brightest channel: on the
// screen, on the canvas and on the still, which is the picture alone.
function gridsOf(target: Locator, shot: Buffer, aspect: number, still: string | undefined) {
  return target.evaluate(
    async (el: HTMLCanvasElement | HTMLImageElement, { shot, still, aspect, cols, rows }) => {
      const decode = (b64: string, type: string) =>
        createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type }), { colorSpaceConversion: "none" });
      const grid = (source: CanvasImageSource, w: number, h: number, fit: boolean) => {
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
        const out: Array<[number, number, number, number]> = [];
        for (let r = 0; r < rows; r++) {
          for (let c = 0; c < cols; c++) {
            const sum = [0, 0, 0];
            let n = 0;
            let peak = 0;
            for (let y = Math.floor(y0 + r * ch); y < Math.floor(y0 + (r + 1) * ch); y++) {
              for (let x = Math.floor(x0 + c * cw); x < Math.floor(x0 + (c + 1) * cw); x++) {
                const i = (y * w + x) * 4;
                sum[0] += data[i];
                sum[1] += data[i + 1];
                sum[2] += data[i + 2];
                peak = Math.max(peak, data[i], data[i + 1], data[i + 2]);
                n++;
              }
            }
            out.push([sum[0] / Math.max(1, n), sum[1] / Math.max(1, n), sum[2] / Math.max(1, n), peak]);
          }
        }
        return out;
      };
      // A canvas letterboxes its picture; an image fills its box.
      const image = el instanceof HTMLImageElement;
      const screen = await decode(shot, "image/png");
      const drawn = image ? grid(el, el.naturalWidth, el.naturalHeight, false) : grid(el, el.width, el.height, true);
      const shown = grid(screen, screen.width, screen.height, !image);
      const frame = still ? await decode(still, "image/jpeg") : undefined;
      return { drawn, shown, still: frame ? grid(frame, frame.width, frame.height, false) : undefined };
    },
    { shot: shot.toString("base64"), still, aspect, cols, rows },
  );
}

// What is wrong with the picture on screen, or nothing when it shows. Cells
// with something drawn in them are judged apart too, so a title on black
// is not passed by the black around it.
function fault(drawn: Cell[], shown: Cell[], still: Cell[] | undefined): string | undefined {
  const lit = (c: Cell) => c[3] > black;
  const apart = (a: Cell, b: Cell) => Math.max(...[0, 1, 2].map((k) => Math.abs(a[k] - b[k])));
  const drawnLit = drawn.flatMap((c, i) => (lit(c) ? [i] : []));
  if (drawnLit.length === 0) return "the picture drawn is only black";
  const alike = (cells: number[]) => cells.filter((i) => apart(shown[i], drawn[i]) <= sameCell).length;
  const all = alike(drawn.map((_, i) => i));
  const litAlike = alike(drawnLit);
  if (all < drawn.length * shownShare || litAlike < drawnLit.length * litShare) {
    const say = (c: Cell) => `rgb(${c.slice(0, 3).map(Math.round).join(",")})`;
    const first = drawnLit[0];
    return `the screen shows ${all} of ${drawn.length} cells, and ${litAlike} of the ${drawnLit.length} with something drawn, as drawn (one drawn ${say(drawn[first])}, shown ${say(shown[first])})`;
  }
  if (still) {
    const judged = still.flatMap((c, i) => (lit(c) || lit(shown[i]) ? [i] : []));
    const off = judged.reduce((sum, i) => sum + [0, 1, 2].reduce((d, k) => d + Math.abs(shown[i][k] - still[i][k]), 0) / 3, 0) / Math.max(1, judged.length);
    if (off > likeStill) return `the picture shown is ${off.toFixed(1)} levels off the backend's still on average`;
  }
  return undefined;
}

async function shows(target: Locator, aspect: number, frame: string | undefined, ms: number): Promise<void> {
  const end = Date.now() + ms;
  for (;;) {
    const { drawn, shown, still: reference } = await gridsOf(target, await target.screenshot(), aspect, frame);
    const wrong = fault(drawn, shown, reference);
    if (!wrong) return;
    if (Date.now() > end) throw new Error(`the picture does not show: ${wrong}`);
    await target.page().waitForTimeout(250);
  }
}

// Waits until the picture in `area` (a viewer, or the Lite stage) shows on
// screen, and fails saying what the screen shows instead.
export async function expectPicture(area: Locator, { aspect = 16 / 9, project, still, ms = 15_000 }: PictureCheck = {}): Promise<void> {
  if (still && !project) throw new Error("a still needs its project");
  await shows(area.locator("canvas").first(), aspect, still ? await stillOf(project!, still) : undefined, ms);
}

// Waits until an image element (a scope's picture) shows on screen as it
// was loaded.
export async function expectImage(image: Locator, ms = 15_000): Promise<void> {
  await image.evaluate((img: HTMLImageElement) => img.decode());
  await shows(image, 1, undefined, ms);
}
