// Masks drawn into a joined mask of the drawing size: each outline filled on
// a 2D canvas where the layer is placed, uploaded, feathered and joined.
import type { Layer as Transform } from "../lib/records";
import type { Point } from "../lib/timeline";
import { makeProgram, type Program, type Uniforms } from "./program";
import { maskShader } from "./mask-shader";
import { joinCode, maskMapping, type MaskAt } from "./masks";

interface Target {
  tex: WebGLTexture;
  fb: WebGLFramebuffer;
}

// What masking needs of its compositor.
export interface MaskHost {
  readonly gl: WebGL2RenderingContext;
  tex(): WebGLTexture;
  pass(program: Program, target: Target, inputs: readonly (Target | WebGLTexture)[], set: (u: Uniforms) => void): void;
  clear(buffer: Target, alpha: number): void;
  blur(source: Target, scratch: Target, sigma: number): void;
}

type Canvas2D = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

export class Masking {
  private readonly program: Program;
  private readonly mcv: OffscreenCanvas | HTMLCanvasElement;
  private readonly mctx: Canvas2D;
  // The mask canvas's own texture, so no layer's picture is overwritten.
  private readonly canvasTex: WebGLTexture;

  constructor(private readonly host: MaskHost) {
    this.program = makeProgram(host.gl, maskShader);
    this.mcv = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(2, 2) : document.createElement("canvas");
    const ctx = this.mcv.getContext("2d", { willReadFrequently: false }) as Canvas2D | null;
    if (!ctx) throw new Error("canvas");
    this.mctx = ctx;
    this.canvasTex = host.tex();
  }

  // The buffer of `joined` and `scratch` that ends up holding the joined mask.
  maskInto(masks: readonly MaskAt[], t: Transform, aspect: number, W: number, H: number, joined: Target, shape: Target, scratch: Target): Target {
    const { gl } = this.host;
    if (this.mcv.width !== W || this.mcv.height !== H) {
      this.mcv.width = W;
      this.mcv.height = H;
    }
    const map = maskMapping(t, aspect, W, H);
    this.host.clear(joined, 1);
    masks.forEach((mask, i) => {
      this.outline(mask.poly.map(map));
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, this.canvasTex);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, W, H, 0, gl.RGBA, gl.UNSIGNED_BYTE, this.mcv);
      gl.activeTexture(gl.TEXTURE0);
      this.host.pass(this.program, shape, [this.canvasTex, this.canvasTex], (u) => {
        gl.uniform1i(u("u_b"), 1);
        gl.uniform1i(u("u_kind"), 19);
      });
      this.host.blur(shape, scratch, mask.feather * H);
      this.host.pass(this.program, scratch, [joined, shape], (u) => {
        gl.uniform1i(u("u_a"), 0);
        gl.uniform1i(u("u_b"), 1);
        gl.uniform1i(u("u_kind"), 20);
        gl.uniform1f(u("u_k"), mask.opacity);
        gl.uniform2f(u("u_d"), joinCode(mask.mode, i === 0), 0);
        gl.uniform1i(u("u_flag"), mask.invert ? 1 : 0);
      });
      [joined, scratch] = [scratch, joined];
    });
    return joined;
  }

  // White inside the outline by the even-odd rule, so a shape that crosses
  // itself leaves its overlaps open; one with a point at no place covers nothing.
  private outline(points: readonly Point[]): void {
    const ctx = this.mctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, this.mcv.width, this.mcv.height);
    if (points.length === 0 || !points.every(([x, y]) => Number.isFinite(x) && Number.isFinite(y))) return;
    ctx.beginPath();
    points.forEach(([x, y], k) => (k === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
    ctx.closePath();
    ctx.fillStyle = "#fff";
    ctx.fill("evenodd");
  }
}
