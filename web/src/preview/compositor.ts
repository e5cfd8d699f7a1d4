// The page's own renderer: one frame of preview layers drawn into a canvas
// with WebGL2, on 8-bit buffers of the canvas's fitted size.
import { translate } from "../i18n/language";
import { measureSince, measuring } from "../lib/measure";
import { cornerPoints, isFlat } from "../lib/timeline";
import type { Grade } from "../lib/records";
import { blendNumber } from "./blend-modes";
import type { ColourTable, LutData } from "./colour-tables";
import { fitAspect, invert3x3, squareToQuad, type Matrix3 } from "./geometry";
import { qualifierHue } from "./grade";
import { Grading, units } from "./grading";
import type { GradeNode, PreviewLayer } from "./layers";
import { makeProgram, type Program, type Uniforms } from "./program";
import { blurShader, fxShader, mixShader, outShader, placeShader, secShader } from "./shaders";

export interface Buffer {
  tex: WebGLTexture;
  fb: WebGLFramebuffer;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

// Centre x, centre y, width, height (top-down drawing pixels), turn in degrees.
export type Sample = [number, number, number, number, number];
export type Crop = readonly number[];
type Input = Buffer | WebGLTexture;

// Buffer roles, in list order.
const acc = [0, 1];
const work = [2, 3, 4];
const matteBuffer = 9;
const bufferCount = 10;
const maxSamples = 32;
const maxMappings = 8;

export class PreviewCompositor {
  readonly canvas: HTMLCanvasElement | OffscreenCanvas;
  readonly gl: WebGL2RenderingContext;
  readonly P: { place: Program; sec: Program; blur: Program; fx: Program; mix: Program; out: Program };
  bufs: Buffer[] = [];
  bw = 0;
  bh = 0;
  readonly picTex: WebGLTexture;
  readonly xf = new Float32Array(maxSamples * 4);
  readonly sc = new Float32Array(maxSamples * 2);
  readonly grading: Grading;
  // Called when a LUT or colour table arrives, so the owner draws again.
  onReady: () => void = () => undefined;
  // Called once when a LUT or colour table can't be had, until it is had again.
  onFault: (what: { lut: string } | { colour: string }, error: unknown) => void = () => undefined;
  private accNow = 0;
  private workNow = 0;

  constructor(canvas: HTMLCanvasElement | OffscreenCanvas) {
    this.canvas = canvas;
    const gl = canvas.getContext("webgl2", { preserveDrawingBuffer: true, premultipliedAlpha: false, antialias: false });
    if (!gl) throw new Error(translate("This window can’t draw with WebGL2"));
    this.gl = gl as WebGL2RenderingContext;
    this.P = {
      place: makeProgram(this.gl, placeShader),
      sec: makeProgram(this.gl, secShader),
      blur: makeProgram(this.gl, blurShader),
      fx: makeProgram(this.gl, fxShader),
      mix: makeProgram(this.gl, mixShader),
      out: makeProgram(this.gl, outShader),
    };
    const strip = this.gl.createBuffer();
    this.gl.bindBuffer(this.gl.ARRAY_BUFFER, strip);
    this.gl.bufferData(this.gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), this.gl.STATIC_DRAW);
    this.gl.enableVertexAttribArray(0);
    this.gl.vertexAttribPointer(0, 2, this.gl.FLOAT, false, 0, 0);
    this.picTex = this.tex();
    this.grading = new Grading(this.gl, this.tex(), { ready: () => this.onReady(), fault: (what, error) => this.onFault(what, error) });
  }

  // The display view's name ("rec709"), or empty for none; set before each frame.
  get view(): string {
    return this.grading.view;
  }

  set view(name: string) {
    this.grading.view = name;
  }

  setGrade(u: Uniforms, grade: Grade | undefined, curveUnit?: number): void {
    this.grading.setGrade(u, grade, curveUnit);
  }

  setColour(u: Uniforms, name: string, unit: number, query: string): boolean {
    return this.grading.setColour(u, name, unit, query);
  }

  lutOf(name: string): LutData | undefined {
    return this.grading.lutOf(name);
  }

  colourOf(query: string): ColourTable | undefined {
    return this.grading.colourOf(query);
  }

  // Tables that failed are asked for again at their next use.
  askAgain(): void {
    this.grading.askAgain();
  }

  tex(): WebGLTexture {
    const gl = this.gl;
    const t = gl.createTexture();
    if (!t) throw new Error("texture");
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return t;
  }

  buffers(w: number, h: number): void {
    const gl = this.gl;
    for (const b of this.bufs) {
      gl.deleteTexture(b.tex);
      gl.deleteFramebuffer(b.fb);
    }
    this.bufs = [];
    for (let i = 0; i < bufferCount; i++) {
      const tex = this.tex();
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
      const fb = gl.createFramebuffer();
      if (!fb) throw new Error("framebuffer");
      gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
      this.bufs.push({ tex, fb });
    }
    this.bw = w;
    this.bh = h;
  }

  pass(program: Program, target: Buffer, inputs: readonly Input[], set: (u: Uniforms) => void): void {
    const gl = this.gl;
    gl.useProgram(program.program);
    inputs.forEach((input, unit) => {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, "tex" in input ? input.tex : input);
    });
    gl.uniform2f(program.u("u_size"), this.bw, this.bh);
    set(program.u);
    gl.bindFramebuffer(gl.FRAMEBUFFER, target.fb);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }

  clear(buffer: Buffer, alpha: number): void {
    const gl = this.gl;
    gl.bindFramebuffer(gl.FRAMEBUFFER, buffer.fb);
    gl.clearColor(0, 0, 0, alpha);
    gl.clear(gl.COLOR_BUFFER_BIT);
  }

  // Premultiplied "over", so a fill already in the target shows under the picture.
  place(
    target: Buffer, samples: readonly Sample[], crop: Crop, grade: Grade | undefined, round = 0, tile = false,
    mappings?: readonly Matrix3[], stacked = false, under?: Buffer,
  ): void {
    const gl = this.gl;
    const taken = samples.slice(0, maxSamples);
    taken.forEach(([x, y, w, h, rot], i) => {
      this.xf.set([x, y, w, h], i * 4);
      const r = (-rot * Math.PI) / 180;
      this.sc.set([Math.sin(r), Math.cos(r)], i * 2);
    });
    const uv = [crop[0] ?? 0, crop[1] ?? 0, crop[2] ?? 1, crop[3] ?? 1];
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    this.pass(this.P.place, target, [under ?? this.picTex], (u) => {
      gl.uniform1i(u("u_tex"), 0);
      gl.uniform1i(u("u_n"), Math.max(1, taken.length));
      gl.uniform4fv(u("u_xf"), this.xf);
      gl.uniform2fv(u("u_sc"), this.sc);
      gl.uniform1i(u("u_homo"), mappings ? 1 : 0);
      if (mappings) {
        const columns = new Float32Array(maxMappings * 9);
        mappings.slice(0, maxMappings).forEach((m, k) => {
          for (let r = 0; r < 3; r++) for (let c = 0; c < 3; c++) columns[k * 9 + c * 3 + r] = m[r * 3 + c];
        });
        // Samples past the last mapping given reuse it, as they do past the eighth.
        const last = Math.min(mappings.length, maxMappings) - 1;
        for (let k = last + 1; k < maxMappings; k++) columns.copyWithin(k * 9, last * 9, last * 9 + 9);
        gl.uniformMatrix3fv(u("u_h"), false, columns);
      }
      gl.uniform1i(u("u_stacked"), stacked ? 1 : 0);
      gl.uniform1i(u("u_under"), under ? 1 : 0);
      gl.uniform4f(u("u_uv"), uv[0], uv[1], uv[2], uv[3]);
      gl.uniform1f(u("u_round"), round);
      gl.uniform1i(u("u_tile"), tile ? 1 : 0);
      this.setColour(u, "idt", units.idt, this.grading.inputNow);
      this.setGrade(u, grade);
    });
    gl.disable(gl.BLEND);
  }

  // The nodes in order from the working buffer `from`; the buffer holding the result.
  secs(nodes: readonly GradeNode[], from: number): number {
    const gl = this.gl;
    let a = from;
    let base = from;
    let y = 0;
    nodes.forEach((node, i) => {
      const mode = i === 0 ? 0 : node.mode;
      if (mode === 0) {
        base = a;
        y = 0;
      }
      y++;
      const target = [0, 1, 2].find((k) => k !== a && k !== base)!;
      const [centre, width] = qualifierHue(node.key);
      // Unit 2 holds the group's base, so the node's curve table takes a unit of its own.
      this.pass(this.P.sec, this.bufs[work[target]], [this.bufs[work[a]], this.bufs[work[a]], this.bufs[work[base]]], (u) => {
        gl.uniform1i(u("u_a"), 0);
        gl.uniform1i(u("u_base"), 2);
        gl.uniform1i(u("u_invert"), node.invert ? 1 : 0);
        gl.uniform1i(u("u_keyed"), node.key ? 1 : 0);
        gl.uniform4f(u("u_q0"), centre, width, node.key?.sat_lo ?? 0, node.key?.sat_hi ?? 0);
        gl.uniform3f(u("u_q1"), node.key?.luma_lo ?? 0, node.key?.luma_hi ?? 0, 0);
        gl.uniform1f(u("u_soft"), (node.key?.soft ?? 0) > 0 ? node.key!.soft! : 0.02);
        gl.uniform1i(u("u_mode"), mode);
        gl.uniform1f(u("u_k"), y);
        gl.uniform1f(u("u_mix"), node.mix);
        this.setGrade(u, node.grade, units.nodeCurve);
      });
      // No buffer stays bound where it may become the next target.
      gl.activeTexture(gl.TEXTURE2);
      gl.bindTexture(gl.TEXTURE_2D, null);
      gl.activeTexture(gl.TEXTURE0);
      a = target;
    });
    return a;
  }

  blur(source: Buffer, scratch: Buffer, sigma: number): void {
    if (sigma < 0.5) return;
    const gl = this.gl;
    const run = (from: Buffer, to: Buffer, dx: number, dy: number) =>
      this.pass(this.P.blur, to, [from], (u) => {
        gl.uniform1i(u("u_a"), 0);
        gl.uniform2f(u("u_dir"), dx, dy);
        gl.uniform1f(u("u_sigma"), sigma);
      });
    run(source, scratch, 1, 0);
    run(scratch, source, 0, 1);
  }

  fx(source: Buffer, target: Buffer, kind: number, set?: (u: Uniforms) => void, second?: Buffer): void {
    const gl = this.gl;
    this.pass(this.P.fx, target, [source, second ?? source], (u) => {
      gl.uniform1i(u("u_a"), 0);
      gl.uniform1i(u("u_b"), 1);
      gl.uniform1i(u("u_kind"), kind);
      set?.(u);
    });
  }

  fxCopy(source: Buffer, target: Buffer): void {
    this.fx(source, target, 0, (u) => this.gl.uniform1f(u("u_k"), 1));
  }

  // Where the frame lands in the canvas, in canvas pixels from the top-left.
  draw(layers: readonly PreviewLayer[], w: number, h: number): Rect {
    const start = measuring() ? performance.now() : 0;
    const gl = this.gl;
    const W = this.canvas.width;
    const H = this.canvas.height;
    // A frame without a size takes the canvas's shape.
    const aspect = w > 0 && h > 0 ? w / h : W / H || 1;
    let dw = W;
    let dh = W / aspect;
    if (dh > H) {
      dh = H;
      dw = H * aspect;
    }
    dw = Math.max(2, Math.round(dw));
    dh = Math.max(2, Math.round(dh));
    if (dw !== this.bw || dh !== this.bh || this.bufs.length === 0) this.buffers(dw, dh);
    gl.viewport(0, 0, dw, dh);

    this.accNow = 0;
    this.clear(this.bufs[acc[0]], 1);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    for (const layer of layers) {
      if (!(layer.alpha > 0)) continue;
      const result = layer.matteOf ? this.matted(layer, layer.matteOf) : this.layer(layer);
      if (result === undefined) continue;
      this.mixOnto(result, layer);
    }

    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.viewport(0, 0, W, H);
    const rect = { x: Math.round((W - dw) / 2), y: Math.round((H - dh) / 2), w: dw, h: dh };
    const out = this.P.out;
    gl.useProgram(out.program);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.bufs[acc[this.accNow]].tex);
    gl.uniform1i(out.u("u_tex"), 0);
    gl.uniform2f(out.u("u_size"), dw, dh);
    gl.uniform4f(out.u("u_rect"), rect.x, rect.y, rect.w, rect.h);
    gl.uniform2f(out.u("u_canvas"), W, H);
    this.setColour(out.u, "view", units.view, this.view ? `view=${this.view}` : "");
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    if (start) {
      // One pixel read back waits for the GPU, so its work is counted too.
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
      measureSince("preview-draw", start);
    }
    return rect;
  }

  destroy(): void {
    this.gl.getExtension("WEBGL_lose_context")?.loseContext();
  }

  private get accumulation(): Buffer {
    return this.bufs[acc[this.accNow]];
  }

  private nextWork(): number {
    return (this.workNow + 1) % work.length;
  }

  // The layer's shape drawn first; when it can't be drawn the layer goes unmatted.
  private matted(layer: PreviewLayer, shape: PreviewLayer): number | undefined {
    const gl = this.gl;
    const drawn = this.layer(shape);
    const matte = this.bufs[matteBuffer];
    if (drawn !== undefined) {
      const kind = layer.matte ?? "";
      this.fx(this.bufs[work[drawn]], matte, 22, (u) => {
        gl.uniform1f(u("u_k"), Math.min(1, shape.alpha));
        gl.uniform2f(u("u_d"), kind.startsWith("luma") ? 1 : 0, 0);
        gl.uniform1i(u("u_flag"), kind.endsWith("inverted") ? 1 : 0);
      });
    }
    const own = this.layer(layer);
    if (own === undefined || drawn === undefined) return own;
    const next = this.nextWork();
    this.fx(this.bufs[work[own]], this.bufs[work[next]], 21, undefined, matte);
    this.workNow = next;
    return next;
  }

  private mixOnto(result: number, layer: PreviewLayer): void {
    const gl = this.gl;
    const other = 1 - this.accNow;
    this.pass(this.P.mix, this.bufs[acc[other]], [this.accumulation, this.bufs[work[result]]], (u) => {
      gl.uniform1i(u("u_back"), 0);
      gl.uniform1i(u("u_a"), 1);
      gl.uniform1f(u("u_alpha"), Math.min(1, layer.alpha));
      gl.uniform1i(u("u_mode"), blendNumber(layer.blend));
    });
    this.accNow = other;
  }

  // One layer into a working buffer; the index of the one holding its result,
  // or none when its picture is missing or can't be uploaded.
  private layer(layer: PreviewLayer): number | undefined {
    const gl = this.gl;
    this.grading.inputNow = this.view ? layer.input ?? "" : "";
    let under: Buffer | undefined;
    if (layer.under) {
      under = this.accumulation;
    } else {
      if (!layer.pic) return undefined;
      try {
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, this.picTex);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, layer.pic);
      } catch {
        return undefined;
      }
    }
    const W = this.bw;
    const H = this.bh;
    const [n, i] = fitAspect(layer.ar, W, H);
    let cur = this.bufs[work[this.workNow]];
    this.clear(cur, 0);
    if (layer.fill > 0) {
      const s = Math.max(W / n, H / i) * 1.08;
      // A picture holding colour over alpha fills with its colour, not with both halves.
      this.place(cur, [[W / 2, H / 2, n * s, i * s, 0]], [0, 0, 1, 1], layer.grade, 0, false, undefined, layer.stacked ?? false, under);
      const next = this.nextWork();
      const spare = this.bufs[work[next]];
      this.blur(cur, spare, layer.fill * 0.035 * H);
      this.fx(cur, spare, 0, (u) => gl.uniform1f(u("u_k"), 0.8));
      this.workNow = next;
      cur = spare;
    }
    const samples: Sample[] = layer.xs.map((t) => {
      const scale = t.scale ?? 1;
      return [W / 2 + (t.x ?? 0) * W, H / 2 + (t.y ?? 0) * H, n * scale, i * scale, t.rot ?? 0];
    });
    const mappings = layer.xs.some((t) => !isFlat(t))
      ? layer.xs.slice(0, maxMappings).map((t) => invert3x3(squareToQuad(cornerPoints(t, n, i, W, H))))
      : undefined;
    this.place(cur, samples, layer.crop, layer.grade, layer.round, layer.tile, mappings, layer.stacked ?? false, under);
    if (layer.secs) this.workNow = this.secs(layer.secs, this.workNow);
    return this.workNow;
  }
}
