// A feathered mask is drawn, uploaded and blurred only in the box round its
// shape: what an earlier shape left in the mask canvas outside that box must
// not reach into its feather.
import { expect, test } from "vitest";
import type { Mask } from "../src/lib/records";
import { masksAt } from "../src/preview/masks";
import { page, startPreviewSuite } from "./preview-suite";

startPreviewSuite();

const W = 320;
const H = 180;

// The canvas of a white picture under these masks, over black.
function drawn(masks: Mask[]): Promise<number[]> {
  return page.evaluate(
    ({ masks, W, H }) => {
      const win = window as unknown as Record<string, any>;
      const cv = win.canvas(W, H) as HTMLCanvasElement;
      const c = new win.PreviewCompositor(cv);
      c.draw([win.layerOf({ picSpec: { solid: [255, 255, 255, 255], w: W, h: H }, masks })], W, H);
      const out = new Uint8Array(W * H * 4);
      const gl = c.gl as WebGL2RenderingContext;
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.readPixels(0, 0, W, H, gl.RGBA, gl.UNSIGNED_BYTE, out);
      c.destroy();
      cv.remove();
      return [...out];
    },
    { masks: masksAt(masks, undefined, 0, W / H), W, H },
  );
}

test.each([0.01, 0.05, 0.12])("a frame less an ellipse feathered by %s is the ellipse's outside", async (feather) => {
  const ellipse: Mask = { shape: "ellipse", x: 0.45, y: 0.5, w: 0.3, h: 0.4, feather };
  const [cut, outside] = [
    await drawn([{ shape: "rect", x: 0.5, y: 0.5, w: 1, h: 1 }, { ...ellipse, mode: "subtract" }]),
    await drawn([{ ...ellipse, invert: true }]),
  ];
  expect(cut.reduce((most, v, i) => Math.max(most, Math.abs(v - outside[i])), 0)).toBeLessThanOrEqual(1);
});
