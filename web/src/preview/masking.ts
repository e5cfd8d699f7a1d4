// Masks drawn into a joined mask of the drawing size: each outline filled on
// a 2D canvas where the layer is placed, uploaded, feathered and joined.
// A wide feather is blurred in a buffer a few times smaller, as its blur
// holds no detail that the smaller buffer loses, at a small part of the cost.
import type { Layer as Transform } from "../lib/records";
import type { Point } from "../lib/timeline";
import type { Buffer } from "./compositor";
import { makeProgram, type Program, type Uniforms } from "./program";
import { maskShader } from "./mask-shader";
import { joinCode, maskMapping, type MaskAt } from "./masks";


// What masking needs of its compositor.
export interface MaskHost {
  readonly gl: WebGL2RenderingContext;
  tex(): WebGLTexture;
  target(w: number, h: number): Buffer;
  pass(program: Program, target: Buffer, inputs: readonly (Buffer | WebGLTexture)[], set: (u: Uniforms) => void): void;
  clear(buffer: Buffer, alpha: number): void;
  readonly P: { blur: Program };
}

// How many times smaller a shape is feathered: the blur then keeps about 2
// pixels of sigma, and a narrow one stays at full size.
export const featherScale = (sigma: number): number => Math.min(16, Math.max(1, Math.floor(sigma / 2)));

type Canvas2D = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

export class Masking {
  private readonly program: Program;
  private readonly mcv: OffscreenCanvas | HTMLCanvasElement;
  private readonly mctx: Canvas2D;
  // The mask canvas's own texture, so no layer's picture is overwritten.
  private readonly canvasTex: WebGLTexture;
  // Two buffers of the smaller size, made when it changes.
  private small: Buffer[] = [];
  private smallSize = [0, 0];
  private slots: Buffer[] = [];
  private slotSize = [0, 0];

  constructor(private readonly host: MaskHost) {
    this.program = makeProgram(host.gl, maskShader);
    this.mcv = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(2, 2) : document.createElement("canvas");
    const ctx = this.mcv.getContext("2d", { willReadFrequently: false }) as Canvas2D | null;
    if (!ctx) throw new Error("canvas");
    this.mctx = ctx;
    this.canvasTex = host.tex();
  }

  // The masks joined into `out`; `shape` and `scratch` are spare buffers of
  // the same size.
  maskInto(masks: readonly MaskAt[], t: Transform, aspect: number, W: number, H: number, out: Buffer, shape: Buffer, scratch: Buffer): Buffer {
    const { gl } = this.host;
    if (this.mcv.width !== W || this.mcv.height !== H) {
      this.mcv.width = W;
      this.mcv.height = H;
    }
    const map = maskMapping(t, aspect, W, H);
    // The joins take turns between the two, so that the last lands in `out`.
    let [joined, next] = masks.length % 2 === 1 ? [scratch, out] : [out, scratch];
    this.host.clear(joined, 1);
    masks.forEach((mask, i) => {
      this.outline(mask.poly.map(map));
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, this.canvasTex);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, W, H, 0, gl.RGBA, gl.UNSIGNED_BYTE, this.mcv);
      gl.activeTexture(gl.TEXTURE0);
      const sigma = mask.feather * H;
      // The shape read straight from the canvas, top-down, when not feathered.
      let read: Buffer | WebGLTexture = this.canvasTex;
      let at = [1 / W, 1, -1 / H];
      if (sigma >= 0.5) {
        const d = featherScale(sigma);
        read = this.feathered(d, sigma, W, H, shape, next);
        const [sw, sh] = d === 1 ? [W, H] : this.smallSize;
        at = [1 / (d * sw), 1 - H / (d * sh), 1 / (d * sh)];
      }
      this.host.pass(this.program, next, [joined, read], (u) => {
        gl.uniform1i(u("u_a"), 0);
        gl.uniform1i(u("u_b"), 1);
        gl.uniform1i(u("u_kind"), 20);
        gl.uniform1f(u("u_k"), mask.opacity);
        gl.uniform2f(u("u_d"), joinCode(mask.mode, i === 0), 0);
        gl.uniform3f(u("u_at"), at[0], at[1], at[2]);
        gl.uniform1i(u("u_flag"), mask.invert ? 1 : 0);
      });
      [joined, next] = [next, joined];
    });
    return out;
  }

  // The canvas's shape feathered by sigma (drawing pixels) in a buffer d
  // times smaller, or at full size in `shape` when d is 1.
  private feathered(d: number, sigma: number, W: number, H: number, shape: Buffer, spare: Buffer): Buffer {
    const { gl } = this.host;
    const sw = Math.ceil(W / d);
    const sh = Math.ceil(H / d);
    if (d > 1 && (sw !== this.smallSize[0] || sh !== this.smallSize[1])) this.makeSmall(sw, sh);
    const [a, b] = d > 1 ? this.small : [shape, spare];
    // The block mean and the linear read back each spread the edge, by
    // about d²/4 of variance together, which the blur leaves out.
    const s = d === 1 ? sigma : Math.sqrt(sigma * sigma - (d * d) / 4) / d;
    gl.viewport(0, 0, sw, sh);
    const sized = (u: Uniforms) => gl.uniform2f(u("u_size"), sw, sh);
    this.host.pass(this.program, a, [this.canvasTex, this.canvasTex], (u) => {
      sized(u);
      gl.uniform1i(u("u_b"), 1);
      gl.uniform1i(u("u_kind"), 19);
      gl.uniform2f(u("u_d"), 0, d);
    });
    const blur = (from: Buffer, to: Buffer, dx: number, dy: number) =>
      this.host.pass(this.host.P.blur, to, [from], (u) => {
        sized(u);
        gl.uniform1i(u("u_a"), 0);
        gl.uniform2f(u("u_dir"), dx, dy);
        gl.uniform1f(u("u_sigma"), s);
      });
    if (s >= 0.5) {
      blur(a, b, 1, 0);
      blur(b, a, 0, 1);
    }
    gl.viewport(0, 0, W, H);
    return a;
  }

  // Buffer k of the joined masks of a run's layers, which live until the
  // run is drawn; made at the drawing size when first needed.
  slot(k: number, W: number, H: number): Buffer {
    if (this.slotSize[0] !== W || this.slotSize[1] !== H) {
      this.drop(this.slots);
      this.slotSize = [W, H];
    }
    while (this.slots.length <= k) this.slots.push(this.host.target(W, H));
    return this.slots[k];
  }

  private makeSmall(w: number, h: number): void {
    this.drop(this.small);
    this.small = [this.host.target(w, h), this.host.target(w, h)];
    this.smallSize = [w, h];
  }

  private drop(targets: Buffer[]): void {
    for (const b of targets) {
      this.host.gl.deleteTexture(b.tex);
      this.host.gl.deleteFramebuffer(b.fb);
    }
    targets.length = 0;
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
