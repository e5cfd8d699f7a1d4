// The preview's grade, grading nodes and colour tables in chromium (WebGL2
// through SwiftShader): fixture layers drawn, the canvas read back, and each
// pixel checked against the JS reference in grade-reference.ts within 2/255.
// LUTs and colour tables are answered by the page's routes.
import type { Route } from "playwright-core";
import { describe, expect, test } from "vitest";
import type { Grade } from "../src/lib/records";
import { gradeColour, nodesColour, type Lut, type NodeSpec, type RGB } from "./grade-reference";
import type { TabledFrame } from "./preview-page";
import { page, startPreviewSuite } from "./preview-suite";

const asked: string[] = [];

// n = 2, red fastest: each lattice point (r, g, b) holds (b, r, g) × 0.5 + 0.25,
// so a swapped channel shows a wrong order.
const lattice = (n: number, f: (c: RGB) => RGB): Lut => {
  const data: number[] = [];
  for (let b = 0; b < n; b++) for (let g = 0; g < n; g++) for (let r = 0; r < n; r++) data.push(...f([r, g, b].map((v) => v / (n - 1)) as RGB));
  return { n, data };
};
const swapLut = lattice(2, ([r, g, b]) => [b * 0.5 + 0.25, r * 0.5 + 0.25, g * 0.5 + 0.25]);
const inputTable = lattice(2, (c) => c.map((v) => v * 0.5 + 0.25) as RGB);
// A view table's lattice spans 0..1.25; this one turns c into 1 − c / 1.25.
const viewTable = lattice(2, (c) => c.map((v) => 1 - v) as RGB);

function answer(route: Route, lut: Lut, headers: Record<string, string> = {}) {
  return route.fulfill({
    status: 200,
    headers: { "Content-Type": "application/octet-stream", "X-Size": String(lut.n), ...headers },
    body: Buffer.from(new Float32Array(lut.data).buffer),
  });
}

// The page's LUT and colour-table requests are answered here.
startPreviewSuite(async (p) => {
  await p.route("**/api/lut?*", (route) => {
    const name = new URL(route.request().url()).searchParams.get("name") ?? "";
    asked.push(name);
    if (name === "swap.cube") return answer(route, swapLut);
    return route.fulfill({ status: 404, contentType: "application/json", body: JSON.stringify({ error: `the LUT ${name} is not there` }) });
  });
  await p.route("**/api/colour?*", (route) => {
    const query = new URL(route.request().url()).search.slice(1);
    if (query === "input=test_log") return answer(route, inputTable, { "X-Domain": "0,1" });
    if (query === "view=rec709") return answer(route, viewTable, { "X-Domain": "0,1.25" });
    return route.fulfill({ status: 404, contentType: "application/json", body: JSON.stringify({ error: "no such colour space" }) });
  });
});

type Drawn = { first: number[][]; pixels: number[][]; faults: string[] };
const draw = (spec: TabledFrame): Promise<Drawn> =>
  page.evaluate((s) => (window as unknown as { drawWithTables: (s: TabledFrame) => Promise<Drawn> }).drawWithTables(s), spec);

const byte = (v: number) => Math.round(Math.min(1, Math.max(0, v)) * 255);

function expectColour(got: number[], want: readonly number[], what: string) {
  want.forEach((v, i) => expect(Math.abs(got[i] - byte(v)), `${what}: channel ${i} is ${got[i]}, want ${byte(v)}`).toBeLessThanOrEqual(2));
}

// Four colours at once, one a quadrant, read at the quadrants' middles.
const colours: RGB[] = [[0.8, 0.3, 0.2], [0.2, 0.6, 0.4], [0.1, 0.2, 0.7], [0.5, 0.5, 0.5]];
const reads: [number, number][] = [[16, 16], [48, 16], [48, 48], [16, 48]];
const quads = { quads: colours.map((c) => [...c.map(byte), 255]) };
// The quadrants as the 8-bit picture holds them.
const held = colours.map((c) => c.map((v) => byte(v) / 255) as RGB);
const frame = (layer: Record<string, unknown>, view?: string): TabledFrame => ({
  canvas: [64, 64], frame: [1, 1], layers: [{ picSpec: quads, ...layer }], reads, view,
});

describe("the grade as the placing pass draws it", () => {
  const grades: [string, Grade][] = [
    ["exposure and contrast", { exposure: 0.5, contrast: 0.3 }],
    ["saturation, temperature and tint", { saturation: 0.6, temp: -0.4, tint: 0.3 }],
    ["a hue turn", { hue: 120 }],
    ["lift, gamma and gain", { lift: [0.1, -0.05, 0], gamma: [0.3, 0, -0.2], gain: [-0.1, 0.2, 0.4] }],
    ["a gamma wheel of −1 raises to the power 20", { gamma: [-1, -1, -1] }],
    ["a master curve", { curves: { m: [[0, 0.1], [0.5, 0.7], [1, 0.9]] } }],
    ["a red curve alone", { curves: { r: [[0, 1], [1, 0]] } }],
    ["everything but a LUT", { exposure: -0.3, saturation: -0.5, gain: [0.1, 0.1, 0], curves: { m: [[0, 0], [0.4, 0.55], [1, 1]], b: [[0, 0.1], [1, 0.9]] } }],
  ];

  test.each(grades)("%s matches the reference on four colours", async (_, grade) => {
    const { pixels } = await draw(frame({ grade }));
    held.forEach((c, i) => expectColour(pixels[i], gradeColour(grade, c), `colour ${i}`));
  });

  test("a LUT is drawn without itself until it arrives, then fully, and at lut_mix 0.5 half way", async () => {
    for (const lut_mix of [undefined, 0.5]) {
      const grade: Grade = { lut: "swap.cube", lut_mix, exposure: 0.2 };
      const { first, pixels, faults } = await draw(frame({ grade }));
      expect(faults).toEqual([]);
      held.forEach((c, i) => {
        expectColour(first[i], gradeColour({ exposure: 0.2 }, c), `before it arrives, colour ${i}`);
        expectColour(pixels[i], gradeColour(grade, c, swapLut), `mix ${lut_mix}, colour ${i}`);
      });
    }
  });
});

describe("a LUT that can't be had", () => {
  test("draws the grade without it, is told once naming it, and is asked for again only when told to", async () => {
    asked.length = 0;
    const seen = await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const c = new w.PreviewCompositor(w.canvas(16, 16));
      const faults: string[] = [];
      c.onFault = (what: unknown, error: Error) => faults.push(`${JSON.stringify(what)}: ${error.message}`);
      const layers = [w.layerOf({ picSpec: { solid: [255, 0, 0, 255] }, grade: { lut: "gone.cube", exposure: -1 } })];
      const settle = () => new Promise((done) => setTimeout(done, 300));
      c.draw(layers, 1, 1);
      await settle();
      c.draw(layers, 1, 1);
      await settle();
      const red = w.pixel(c, 8, 8)[0];
      c.askAgain();
      c.draw(layers, 1, 1);
      await settle();
      c.destroy();
      return { faults, red };
    });
    expect(asked).toEqual(["gone.cube", "gone.cube"]);
    expect(seen.faults).toEqual(['{"lut":"gone.cube"}: the LUT gone.cube is not there']);
    expect(Math.abs(seen.red - 128)).toBeLessThanOrEqual(2);
  });
});

describe("colour tables", () => {
  test("a picture is turned into the working space as it is placed, and the frame into the view at output", async () => {
    const { first, pixels } = await draw(frame({ input: "input=test_log" }, "rec709"));
    held.forEach((c, i) => {
      expectColour(first[i], c, `before the tables arrive, colour ${i}`);
      expectColour(pixels[i], c.map((v) => 1 - (v * 0.5 + 0.25) / 1.25), `colour ${i}`);
    });
  });

  test("without a view no table is used, whatever the layer's query", async () => {
    const { pixels } = await draw(frame({ input: "input=test_log" }));
    held.forEach((c, i) => expectColour(pixels[i], c, `colour ${i}`));
  });

  test("a table the backend refuses is told once and the picture drawn as it is", async () => {
    const { pixels, faults } = await draw(frame({ input: "input=unknown" }));
    held.forEach((c, i) => expectColour(pixels[i], c, `colour ${i}`));
    expect(faults).toEqual([]);
    const told = await draw(frame({ input: "input=unknown" }, "rec709"));
    expect(told.faults).toEqual(['{"colour":"input=unknown"} ApiError: no such colour space']);
  });
});

describe("grading nodes", () => {
  const warm: Grade = { temp: 0.6, exposure: 0.3 };
  const grey: Grade = { saturation: -1 };
  const dark: Grade = { exposure: -1, lift: [0, 0, 0.2] };
  const cases: [string, NodeSpec[]][] = [
    ["one serial node", [{ grade: warm, mode: 0, mix: 1 }]],
    ["a keyed node grades the reds only", [{ grade: grey, key: { hue: 20, hue_width: 10, soft: 0.02 }, mode: 0, mix: 1 }]],
    ["an inverted luma key at half mix", [{ grade: dark, key: { luma_lo: 0.3, luma_hi: 0.55 }, invert: true, mode: 0, mix: 0.5 }]],
    ["a saturation key", [{ grade: warm, key: { sat_lo: 0.5 }, mode: 0, mix: 1 }]],
    ["serial, parallel, parallel: the mean of the three on the group's base", [
      { grade: warm, mode: 0, mix: 1 }, { grade: grey, mode: 1, mix: 1 }, { grade: dark, mode: 1, mix: 1 },
    ]],
    ["serial then layer: the graded base laid over by its weight", [{ grade: warm, mode: 0, mix: 1 }, { grade: dark, mode: 2, mix: 0.6 }]],
    ["two serial nodes, the second grading the first's output", [{ grade: warm, mode: 0, mix: 1 }, { grade: { curves: { m: [[0, 0.2], [1, 0.8]] } }, mode: 0, mix: 1 }]],
  ];

  test.each(cases)("%s", async (_, nodes) => {
    const { pixels } = await draw(frame({ secs: nodes.map((n) => ({ invert: false, ...n })) }));
    held.forEach((c, i) => expectColour(pixels[i], nodesColour(nodes, c), `colour ${i}`));
  });

  test("serial, parallel, parallel is the mean of each node alone on the base", () => {
    const [a, b, c] = [warm, grey, dark].map((grade) => nodesColour([{ grade, mode: 0, mix: 1 }], held[0], (v) => v));
    const mean = nodesColour([{ grade: warm, mode: 0, mix: 1 }, { grade: grey, mode: 1, mix: 1 }, { grade: dark, mode: 1, mix: 1 }], held[0], (v) => v);
    mean.forEach((v, k) => expect(v).toBeCloseTo((a[k] + b[k] + c[k]) / 3, 9));
  });

  test("a graded layer's nodes follow its grade", async () => {
    const grade: Grade = { contrast: 0.4 };
    const nodes: NodeSpec[] = [{ grade: grey, key: { hue: 220, hue_width: 40 }, mode: 0, mix: 1 }];
    const { pixels } = await draw(frame({ grade, secs: nodes.map((n) => ({ invert: false, ...n })) }));
    held.forEach((c, i) => {
      const placed = gradeColour(grade, c).map((v) => byte(v) / 255) as RGB;
      expectColour(pixels[i], nodesColour(nodes, placed), `colour ${i}`);
    });
  });
});
