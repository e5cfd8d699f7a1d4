// A 1080p preview frame of four video layers (placed, faded, one in a
// non-normal blend) in chromium: the page's own `preview-draw` entries
// against a floor in the same page (four picture uploads and one full-frame
// pass of a bare WebGL2 program), with ffmpeg's overlay of four layers as
// context.
import { execFileSync } from "node:child_process";
import type { Page } from "playwright-core";
import { expect, test } from "vitest";
import { page, startPreviewSuite } from "../../web/browser/preview-suite";
import { median, p95, type PreviewWindow } from "./page_measure";

const frames = 60;

startPreviewSuite();

// Both draws of each frame in turn, so load on the machine falls on both.
function drawBoth(page: Page): Promise<{ draw: number[]; floor: number[] }> {
  return page.evaluate((n) => {
    const w = window as unknown as PreviewWindow;
    const W = 1920;
    const H = 1080;
    const pictures = [0, 1, 2, 3].map((k) => {
      const data = new Uint8ClampedArray(W * H * 4);
      for (let i = 0; i < W * H; i++) data.set([(i * (k + 1)) & 255, (i >> 8) & 255, (k * 60) & 255, 255], i * 4);
      return new ImageData(data, W, H);
    });
    const layers = [
      w.layerOf({ pic: pictures[0], ar: W / H, rank: 0 }),
      w.layerOf({ pic: pictures[1], ar: W / H, rank: 1, xs: [{ scale: 0.6, x: 0.15, y: -0.1, rot: 8 }] }),
      w.layerOf({ pic: pictures[2], ar: W / H, rank: 2, alpha: 0.6, xs: [{ scale: 0.8 }] }),
      w.layerOf({ pic: pictures[3], ar: W / H, rank: 3, blend: "screen", xs: [{ scale: 0.5, x: -0.2 }] }),
    ];
    const compositor = new w.PreviewCompositor(w.canvas(W, H));

    // The floor: the same four uploads and one pass over the frame.
    const gl = w.canvas(W, H).getContext("webgl2")!;
    const shader = (type: number, text: string) => {
      const s = gl.createShader(type)!;
      gl.shaderSource(s, text);
      gl.compileShader(s);
      return s;
    };
    const program = gl.createProgram()!;
    gl.attachShader(program, shader(gl.VERTEX_SHADER, `#version 300 es
      out vec2 uv;
      void main() { vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1); uv = p; gl_Position = vec4(p * 2.0 - 1.0, 0, 1); }`));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, `#version 300 es
      precision highp float;
      uniform sampler2D t0, t1, t2, t3;
      in vec2 uv;
      out vec4 o;
      void main() { o = (texture(t0, uv) + texture(t1, uv) + texture(t2, uv) + texture(t3, uv)) * 0.25; }`));
    gl.linkProgram(program);
    gl.useProgram(program);
    const textures = pictures.map((_, k) => {
      const t = gl.createTexture()!;
      gl.activeTexture(gl.TEXTURE0 + k);
      gl.bindTexture(gl.TEXTURE_2D, t);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      gl.uniform1i(gl.getUniformLocation(program, `t${k}`), k);
      return t;
    });
    const floorFrame = () => {
      const start = performance.now();
      pictures.forEach((p, k) => {
        gl.activeTexture(gl.TEXTURE0 + k);
        gl.bindTexture(gl.TEXTURE_2D, textures[k]);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, p);
      });
      gl.viewport(0, 0, W, H);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
      return performance.now() - start;
    };

    w.__tulvoMeasure = true;
    const floor: number[] = [];
    for (let i = 0; i < n + 5; i++) {
      compositor.draw(layers, W, H);
      const f = floorFrame();
      if (i >= 5) floor.push(f);
    }
    const draw = performance.getEntriesByName("preview-draw", "measure").slice(5).map((e) => e.duration);
    return { draw, floor };
  }, frames);
}

// ms a frame for ffmpeg overlaying four 1080p layers, the last one screened.
function ffmpegOverlay(): number {
  const layer = (c: string) => ["-f", "lavfi", "-i", `color=c=${c}:size=1920x1080:rate=25:duration=${frames / 25}`];
  const start = process.hrtime.bigint();
  execFileSync("ffmpeg", ["-v", "error", "-nostdin", ...layer("red"), ...layer("green"), ...layer("blue"), ...layer("white"),
    "-filter_complex",
    "[1]scale=1152:648[b];[2]format=yuva420p,colorchannelmixer=aa=0.6,scale=1536:864[c];[3]scale=960:540,pad=1920:1080:192:270[d];" +
      "[0][b]overlay=480:200[ab];[ab][c]overlay=192:108[abc];[abc][d]blend=all_mode=screen:shortest=1",
    "-f", "null", "-"]);
  return Number(process.hrtime.bigint() - start) / 1e6 / frames;
}

test("a four-layer 1080p preview frame against uploading and one pass", async () => {
  const { draw, floor } = await drawBoth(page);
  expect(draw.length).toBe(frames);
  const d = median(draw);
  const f = median(floor);
  console.log(
    `preview-draw median ${d.toFixed(2)} ms (p95 ${p95(draw).toFixed(2)}), floor ${f.toFixed(2)} ms (p95 ${p95(floor).toFixed(2)}); ` +
      `ratio ${(d / f).toFixed(2)} (goal ≤ 2); ffmpeg's overlay of the same layers ${ffmpegOverlay().toFixed(2)} ms a frame`,
  );
});
