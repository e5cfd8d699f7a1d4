// Masks drawn into a joined mask of the drawing size: each outline filled on
// a 2D canvas where the layer is placed, uploaded, feathered and blended
// into the masks so far. Only the box round a shape is drawn, uploaded and
// feathered where nothing outside it changes, and a wide feather is blurred
// in a buffer a few times smaller, as its blur holds no detail that the
// smaller buffer loses, at a small part of the cost.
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
  smallPair(w: number, h: number): [Buffer, Buffer];
  blurAt(source: Buffer, scratch: Buffer, sigma: number, w: number, h: number): void;
}

// How many times smaller a wide blur is run: it then keeps about 2 pixels
// of sigma, and a narrow one stays at full size.
export const blurScale = (sigma: number): number => Math.min(16, Math.max(1, Math.floor(sigma / 2)));

// The sigma to blur by in a buffer d times smaller: the block mean and the
// linear read back each spread the picture, by about d²/4 of variance
// together, which the blur leaves out.
export const shrunkSigma = (sigma: number, d: number): number => (d === 1 ? sigma : Math.sqrt(sigma * sigma - (d * d) / 4) / d);

type Canvas2D = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

export class Masking {
  private readonly program: Program;
  private readonly mcv: OffscreenCanvas | HTMLCanvasElement;
  private readonly mctx: Canvas2D;
  // The mask canvas's own texture, so no layer's picture is overwritten.
  private readonly canvasTex: WebGLTexture;
  private slots: Buffer[] = [];
  private canvasSize = [0, 0];
  private slotSize = [0, 0];

  constructor(private readonly host: MaskHost) {
    this.program = makeProgram(host.gl, maskShader);
    this.mcv = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(2, 2) : document.createElement("canvas");
    const ctx = this.mcv.getContext("2d", { willReadFrequently: false }) as Canvas2D | null;
    if (!ctx) throw new Error("canvas");
    this.mctx = ctx;
    this.canvasTex = host.tex();
  }

  // The masks joined into `out`; `shape` and `spare` are spare buffers of
  // the same size. Each shape is blended into what is joined so far; where
  // a shape can't change that, outside its box, nothing is drawn.
  maskInto(masks: readonly MaskAt[], t: Transform, aspect: number, W: number, H: number, out: Buffer, shape: Buffer, spare: Buffer): Buffer {
    const { gl } = this.host;
    if (this.canvasSize[0] !== W || this.canvasSize[1] !== H) {
      gl.bindTexture(gl.TEXTURE_2D, this.canvasTex);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, W, H, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
      this.canvasSize = [W, H];
    }
    const map = maskMapping(t, aspect, W, H);
    masks.forEach((mask, i) => {
      const points = mask.poly.map(map);
      const code = joinCode(mask.mode, i === 0);
      const sigma = mask.feather * H;
      const d = sigma >= 0.5 ? blurScale(sigma) : 0;
      // The shape's value where the outline is not, and whether the join keeps what it finds there.
      const away = mask.invert ? mask.opacity : 0;
      const keeps = i === 0 || (code === 3 ? away === 1 : away === 0);
      // A feathered shape's box holds whole blocks of the smaller buffer, so its blur reads nothing outside it.
      const box = keeps ? boxOf(points, d ? Math.ceil(2.5 * sigma) + 2 * d + 1 : 1, W, H, d || 1) : [0, 0, W, H];
      const drawn = box[2] > box[0] && box[3] > box[1];
      this.outline(points, box);
      let read: Buffer | WebGLTexture = this.canvasTex;
      let at = [1 / W, 1, -1 / H];
      if (d && drawn) {
        read = this.feathered(d, sigma, W, H, shape, spare, box);
        const [sw, sh] = d === 1 ? [W, H] : [Math.ceil(W / d), Math.ceil(H / d)];
        at = [1 / (d * sw), 1 - H / (d * sh), 1 / (d * sh)];
      }
      if (i === 0) {
        // The first shape is laid on its value outside, as an opaque grey.
        const outside = code === 1 ? 1 - away : away;
        gl.bindFramebuffer(gl.FRAMEBUFFER, out.fb);
        gl.clearColor(outside, outside, outside, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
      } else {
        gl.enable(gl.BLEND);
        if (code === 0) gl.blendEquation(gl.MAX);
        else gl.blendFunc(gl.ZERO, gl.SRC_COLOR);
      }
      if (drawn) {
        gl.enable(gl.SCISSOR_TEST);
        gl.scissor(box[0], H - box[3], box[2] - box[0], box[3] - box[1]);
        this.host.pass(this.program, out, [read, read], (u) => {
          gl.uniform1i(u("u_b"), 1);
          gl.uniform1i(u("u_kind"), 20);
          gl.uniform1f(u("u_k"), mask.opacity);
          gl.uniform2f(u("u_d"), code, 0);
          gl.uniform3f(u("u_at"), at[0], at[1], at[2]);
          gl.uniform1i(u("u_flag"), mask.invert ? 1 : 0);
        });
        gl.disable(gl.SCISSOR_TEST);
      }
      gl.disable(gl.BLEND);
      gl.blendEquation(gl.FUNC_ADD);
    });
    return out;
  }

  // The canvas's shape in `box` feathered by sigma (drawing pixels) in a
  // buffer d times smaller, or at full size in `shape` when d is 1; clear
  // outside the box's blocks, where the shape's blur is none.
  private feathered(d: number, sigma: number, W: number, H: number, shape: Buffer, spare: Buffer, box: readonly number[]): Buffer {
    const { gl } = this.host;
    const sw = Math.ceil(W / d);
    const sh = Math.ceil(H / d);
    const [a, b] = d > 1 ? this.host.smallPair(sw, sh) : [shape, spare];
    for (const buffer of [a, b]) {
      gl.bindFramebuffer(gl.FRAMEBUFFER, buffer.fb);
      gl.clearColor(0, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
    }
    const [x0, y0, x1, y1] = [box[0] / d, box[1] / d, Math.ceil(box[2] / d), Math.ceil(box[3] / d)];
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(x0, sh - y1, x1 - x0, y1 - y0);
    gl.viewport(0, 0, sw, sh);
    this.host.pass(this.program, a, [this.canvasTex, this.canvasTex], (u) => {
      gl.uniform2f(u("u_size"), sw, sh);
      gl.uniform1i(u("u_b"), 1);
      gl.uniform1i(u("u_kind"), 19);
      gl.uniform2f(u("u_d"), 0, d);
    });
    this.host.blurAt(a, b, shrunkSigma(sigma, d), sw, sh);
    gl.disable(gl.SCISSOR_TEST);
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

  private drop(targets: Buffer[]): void {
    for (const b of targets) {
      this.host.gl.deleteTexture(b.tex);
      this.host.gl.deleteFramebuffer(b.fb);
    }
    targets.length = 0;
  }

  // White inside the outline by the even-odd rule, so a shape that crosses
  // itself leaves its overlaps open; one with a point at no place covers
  // nothing. Drawn over the box [x0, y0, x1, y1] of the frame, top-down,
  // and laid there in the canvas's texture.
  private outline(points: readonly Point[], [x0, y0, x1, y1]: readonly number[]): void {
    if (!(x1 > x0 && y1 > y0)) return;
    const { gl } = this.host;
    const ctx = this.mctx;
    if (this.mcv.width !== x1 - x0 || this.mcv.height !== y1 - y0) {
      this.mcv.width = x1 - x0;
      this.mcv.height = y1 - y0;
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, this.mcv.width, this.mcv.height);
    if (points.length > 0 && points.every(([x, y]) => Number.isFinite(x) && Number.isFinite(y))) {
      ctx.setTransform(1, 0, 0, 1, -x0, -y0);
      ctx.beginPath();
      points.forEach(([x, y], k) => (k === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
      ctx.closePath();
      ctx.fillStyle = "#fff";
      ctx.fill("evenodd");
    }
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, this.canvasTex);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, x0, y0, gl.RGBA, gl.UNSIGNED_BYTE, this.mcv);
    gl.activeTexture(gl.TEXTURE0);
  }
}

// The whole pixels around the points, widened by pad and out to whole
// blocks of `block`, kept in the W × H frame, as [x0, y0, x1, y1] top-down;
// empty when there are none or one is at no place.
function boxOf(points: readonly Point[], pad: number, W: number, H: number, block: number): number[] {
  if (points.length === 0 || !points.every(([x, y]) => Number.isFinite(x) && Number.isFinite(y))) return [0, 0, 0, 0];
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const clamp = (v: number, hi: number) => Math.min(hi, Math.max(0, v));
  const down = (v: number) => Math.floor(v / block) * block;
  const up = (v: number) => Math.ceil(v / block) * block;
  return [
    clamp(down(Math.floor(Math.min(...xs)) - pad), W), clamp(down(Math.floor(Math.min(...ys)) - pad), H),
    clamp(up(Math.ceil(Math.max(...xs)) + pad), W), clamp(up(Math.ceil(Math.max(...ys)) + pad), H),
  ];
}
