// Clip effects in the page's preview against the backend's own drawing of
// the same clip: a still picture with a keyable green, bright, dark and
// clear parts, each effect laid on it in turn, the preview's frame read back
// and the backend's full frame decoded, their mean difference per channel
// within 2/255. A frame with an effect only the backend draws is its picture.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { beforeAll, describe, expect, test } from "vitest";
import { masksAt } from "../src/preview/masks";
import { backend, browser, startSuite, until } from "./backend";
import { film, openEdit, viewerPixel } from "./films";
import { page, startPreviewSuite } from "./preview-suite";

startSuite("pro");
startPreviewSuite();

const W = 320;
const H = 180;

// Top-down RGBA: a red-to-blue sky, a green screen at the bottom left, a
// white disc, a grey ramp, and a clear strip at the right.
function fixture(): Uint8Array {
  const px = new Uint8Array(W * H * 4);
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const t = x / (W - 1);
      let c = [Math.round(230 * (1 - t)), 40, Math.round(230 * t), 255];
      // Greener downwards, so the key's soft edge lies across it.
      if (y >= 100 && x < 110) c = [20, Math.round(45 + (y - 100) * 1.5), 40, 255];
      const grey = Math.round(((x - 110) * 255) / 139);
      if (y >= 100 && x >= 110 && x < 250) c = [grey, grey, grey, 255];
      if ((x - 170) ** 2 + (y - 50) ** 2 < 30 ** 2) c = [255, 255, 250, 255];
      if (x >= 280) c = [0, 0, 0, 0];
      px.set(c, (y * W + x) * 4);
    }
  }
  return px;
}

const picture = fixture();
let q = "";
let tl = "";
let clip = "";

// The backend's full frame at `at`, as 8-bit RGBA rows top-down.
async function backendFrame(at: number): Promise<Uint8Array> {
  const answer = await fetch(`${backend.url}/api/frame/full?tl=${encodeURIComponent(tl)}&at=${at}&${q.slice(1)}`, {
    headers: { Authorization: `Bearer ${backend.token}` },
  });
  if (!answer.ok) throw new Error(`frame: ${answer.status} ${await answer.text()}`);
  const png = Buffer.from(await answer.arrayBuffer());
  return new Uint8Array(execFileSync("ffmpeg", ["-v", "error", "-nostdin", "-i", "-", "-f", "rawvideo", "-pix_fmt", "rgba", "-"], { input: png }));
}

type Fx = { kind: string; amount: number } & Record<string, unknown>;

// How the fixture is laid in `previewFrame`: scaled, turned and masked over
// a solid background, its own passes drawn in their box or not.
interface Placed {
  masks?: unknown;
  boxed: boolean;
}

// The preview's drawing of the fixture with these effects, at frame f (over
// the whole frame, or placed), as 8-bit RGBA rows top-down.
async function previewFrame(fx: Fx[], f: number, placed?: Placed): Promise<Uint8Array> {
  const bytes = await page.evaluate(
    ({ pixels, fx, f, W, H, placed }) => {
      const win = window as unknown as Record<string, any>;
      const cv = win.canvas(W, H) as HTMLCanvasElement;
      const c = new win.PreviewCompositor(cv);
      const pic = new ImageData(new Uint8ClampedArray(pixels), W, H);
      const items = fx.map(({ amount, ...rest }) => ({ ...rest, k: amount }));
      const layer = { ...win.layerOf({}), pic, ar: W / H, fx: items, f };
      if (placed) {
        c.boxed = placed.boxed;
        const back = win.layerOf({ picSpec: { solid: [30, 60, 90, 255] } });
        c.draw([back, { ...layer, masks: placed.masks, xs: [{ scale: 0.5, x: 0.2, y: -0.1, rot: 12 }] }], W, H);
      } else {
        c.draw([layer], W, H);
      }
      const out = new Uint8Array(W * H * 4);
      const gl = c.gl as WebGL2RenderingContext;
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.readPixels(0, 0, W, H, gl.RGBA, gl.UNSIGNED_BYTE, out);
      c.destroy();
      cv.remove();
      // Rows bottom-up to top-down.
      const rows: number[] = [];
      for (let y = H - 1; y >= 0; y--) rows.push(...out.subarray(y * W * 4, (y + 1) * W * 4));
      return rows;
    },
    { pixels: [...picture], fx, f, W, H, placed },
  );
  return new Uint8Array(bytes);
}

// The mean absolute difference of each colour channel, in 0..255, over the
// pixels (by their first byte's index) that `counts`.
function meanDifference(a: Uint8Array, b: Uint8Array, counts = (_: number) => true): number[] {
  expect(a.length).toBe(b.length);
  const sums = [0, 0, 0];
  let n = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (!counts(i)) continue;
    n++;
    for (let c = 0; c < 3; c++) sums[c] += Math.abs(a[i + c] - b[i + c]);
  }
  return sums.map((s) => s / Math.max(1, n));
}

beforeAll(async () => {
  const made = await backend.api("POST", "/api/projects", { name: "Effects" });
  q = `?project=${made.id}`;
  const still = join(backend.data, "fixture.png");
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", `${W}x${H}`, "-i", "-", still], {
    input: Buffer.from(picture),
  });
  const [queued] = await backend.api("POST", `/api/imports${q}`, { paths: [still] });
  await until(async () => (await backend.api("GET", `/api/imports${q}`)).find((i: { id: string }) => i.id === queued.id)?.status, (s) => s === "done", "the import");
  const project = await backend.api("GET", `/api/project${q}`);
  const src = (project.sources ?? project.project.sources)[0].id;
  tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  await backend.api("POST", `/api/timelines/${tl}/apply${q}`, {
    by: "you", ops: [{ op: "timeline_set", width: W, height: H }, { op: "overwrite", src, in: 0, len: 30, at: 0, v: "V1", a: "-" }],
  });
  const timeline = (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline;
  expect([timeline.w, timeline.h]).toEqual([W, H]);
  clip = timeline.clips.find((c: { track: string }) => c.track === "V1").id;
}, 90_000);

const apply = async (fx: Fx[]) => {
  const done = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops: [{ op: "set", clip, fx }] });
  expect(done.status, JSON.stringify(done)).toBe("ok");
};

describe("effects in the preview match the backend's drawing", () => {
  const cases: [string, Fx[]][] = [
    ["no effect", []],
    ["chroma_key", [{ kind: "chroma_key", amount: 1 }]],
    ["chroma_key by distance, choked and softened", [{ kind: "chroma_key", amount: 1, color: "#808080", choke: 0.5, matte_blur: 1 }]],
    ["chroma_key eaten into, without spill removal", [{ kind: "chroma_key", amount: 0.8, choke: -0.6, no_spill: true }]],
    ["luma_key", [{ kind: "luma_key", amount: 1, low: 0.3, size: 0.1 }]],
    ["luma_key showing its matte, inverted", [{ kind: "luma_key", amount: 1, high: 0.7, invert: true, show_matte: true }]],
    ["invert", [{ kind: "invert", amount: 0.8 }]],
    ["mono", [{ kind: "mono", amount: 1 }]],
    ["color_pop", [{ kind: "color_pop", amount: 1, color: "#0000ff", size: 0.15 }]],
    ["ink", [{ kind: "ink", amount: 1, color: "#ffcc00" }]],
    ["edges", [{ kind: "edges", amount: 1 }]],
    ["edges tinted", [{ kind: "edges", amount: 0.7, color: "#00ffff", size: 0.8 }]],
    ["blur", [{ kind: "blur", amount: 1 }]],
    ["zoom_blur", [{ kind: "zoom_blur", amount: 0.6 }]],
    ["glow", [{ kind: "glow", amount: 1 }]],
    ["glow tinted", [{ kind: "glow", amount: 0.5, color: "#ff8000", size: 0.04 }]],
    // Blurred in a buffer nine times smaller.
    ["glow wide", [{ kind: "glow", amount: 1, size: 0.1 }]],
    ["halftone", [{ kind: "halftone", amount: 1, size: 0.05 }]],
    ["rgb_split", [{ kind: "rgb_split", amount: 0.8, angle: 30 }]],
    ["vignette", [{ kind: "vignette", amount: 1 }]],
    ["grain", [{ kind: "grain", amount: 1 }]],
    ["shadow", [{ kind: "shadow", amount: 1, size: 0.1, angle: 10, color: "#ff0000" }]],
    // Paused, the echo draws no trail.
    ["echo", [{ kind: "echo", amount: 1 }]],
    ["grain listed before a key", [{ kind: "grain", amount: 0.5 }, { kind: "chroma_key", amount: 1 }]],
  ];

  test.each(cases)("%s", async (_, fx) => {
    await apply(fx);
    const at = 7;
    const [want, got] = [await backendFrame(at), await previewFrame(fx, at)];
    const diff = meanDifference(got, want);
    diff.forEach((d, c) => expect(d, `channel ${c}: ${diff.map((v) => v.toFixed(2)).join(", ")}`).toBeLessThanOrEqual(2));
    // Over the pixels the effect changes too, so that a fault in a small part of the frame shows.
    if (fx.some((e) => e.choke || e.matte_blur)) return;
    const near = meanDifference(got, want, (i) => [0, 1, 2].some((c) => Math.abs(want[i + c] - picture[i + c]) > 2));
    near.forEach((d, c) => expect(d, `where it changes, channel ${c}: ${near.map((v) => v.toFixed(2)).join(", ")}`).toBeLessThanOrEqual(3));
  });
});

describe("a placed layer's effects, drawn only in the box they can reach", () => {
  const masks = masksAt([{ shape: "ellipse", x: 0.5, y: 0.5, w: 0.8, h: 0.9, feather: 0.02 }], undefined, 0, W / H);
  const reaching: [string, Fx[], unknown?][] = [
    ["glow wide", [{ kind: "glow", amount: 1, size: 0.1 }]],
    ["glow wide over a feathered mask", [{ kind: "glow", amount: 1, size: 0.1 }], masks],
    ["shadow", [{ kind: "shadow", amount: 1, size: 0.1, angle: 10 }]],
    ["rgb_split", [{ kind: "rgb_split", amount: 1, angle: 200 }]],
    ["a softened key, then a blur", [{ kind: "chroma_key", amount: 1, matte_blur: 1 }, { kind: "blur", amount: 1 }]],
    ["zoom_blur", [{ kind: "zoom_blur", amount: 0.6 }]],
    ["luma_key showing its matte", [{ kind: "luma_key", amount: 1, show_matte: true }]],
  ];

  test.each(reaching)("%s draws as over the whole frame", async (_, fx, masks) => {
    const [boxed, whole] = [await previewFrame(fx, 0, { masks, boxed: true }), await previewFrame(fx, 0, { masks, boxed: false })];
    expect(boxed.reduce((most, v, i) => Math.max(most, Math.abs(v - whole[i])), 0)).toBe(0);
  });
});

describe("the echo trail", () => {
  test("adds faded steps while live, holds on a frame drawn again, and starts anew after a paused frame", async () => {
    const reads = await page.evaluate(() => {
      const win = window as unknown as Record<string, any>;
      const c = new win.PreviewCompositor(win.canvas(64, 64));
      const echo = [{ kind: "echo", k: 1 }];
      const lit = win.layerOf({ picSpec: { halves: [[255, 255, 255, 255], [0, 0, 0, 255]] }, fx: echo, id: "a" });
      const dark = win.layerOf({ picSpec: { solid: [0, 0, 0, 255] }, fx: echo, id: "a" });
      const steps: [unknown, number, boolean][] = [[lit, 0, true], [dark, 1, true], [dark, 1, true], [dark, 2, true], [dark, 3, false], [dark, 4, true]];
      const out = steps.map(([layer, f, live]) => {
        c.draw([{ ...(layer as object), f, live }], 1, 1);
        return win.pixel(c, 16, 32)[0] as number;
      });
      c.destroy();
      return out;
    });
    // 0.91 of the trail stays at each step of amount 1.
    const want = [255, 232, 232, 211, 0, 0];
    reads.forEach((v, i) => expect(Math.abs(v - want[i]), `step ${i}: ${reads.join(", ")}`).toBeLessThanOrEqual(2));
  });
});

describe("a frame with an effect the preview can't draw", () => {
  test("is the backend's drawing of it in the timeline viewer", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "Photocopied" });
    const pq = `?project=${made.id}`;
    const [queued] = await backend.api("POST", `/api/imports${pq}`, { paths: [film("red", { colour: "red", seconds: 2 })] });
    await expect
      .poll(async () => (await backend.api("GET", `/api/imports${pq}`)).find((i: { id: string }) => i.id === queued.id)?.status, { timeout: 60_000 })
      .toBe("done");
    const project = await backend.api("GET", `/api/project${pq}`);
    const src = (project.sources ?? project.project.sources)[0].id;
    const ptl = (await backend.api("GET", `/api/timelines${pq}`)).timelines[0].id;
    const ops = (more: unknown[]) => backend.api("POST", `/api/timelines/${ptl}/apply${pq}`, { by: "you", ops: more });
    await ops([{ op: "overwrite", src, in: 0, len: 40, at: 0, v: "V1", a: "-" }]);
    const id = (await backend.api("GET", `/api/timelines/${ptl}${pq}`)).timeline.clips.find((c: { track: string }) => c.track === "V1").id;

    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const app = await context.newPage();
    const asked: string[] = [];
    app.on("request", (r) => r.url().includes("/api/frame?") && asked.push(r.url()));
    await openEdit(app, made.id);
    const isRed = ([r, g, b]: number[]) => r > 200 && g < 50 && b < 50;
    await expect.poll(() => viewerPixel(app), { timeout: 30_000 }).toSatisfy(isRed);
    expect(asked).toEqual([]);

    // Photocopy turns the red into paper and ink, which the preview alone would leave red.
    await ops([{ op: "set", clip: id, fx: [{ kind: "photocopy", amount: 1 }] }]);
    await expect.poll(() => viewerPixel(app), { timeout: 30_000 }).toSatisfy((p: number[]) => !isRed(p));
    expect(asked.some((u) => u.includes(`tl=${encodeURIComponent(ptl)}`) && /[?&]at=0(&|$)/.test(u))).toBe(true);
    const [r, g, b] = await viewerPixel(app);
    expect(Math.max(r, g, b) - Math.min(r, g, b), `${r} ${g} ${b}`).toBeLessThan(30);

    // Without it the preview draws the frame again.
    await ops([{ op: "set", clip: id, fx: [] }]);
    await expect.poll(() => viewerPixel(app), { timeout: 30_000 }).toSatisfy(isRed);
    await context.close();
  }, 120_000);
});
