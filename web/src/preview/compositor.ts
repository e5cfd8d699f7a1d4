// The page's own renderer: one frame of preview layers drawn into a canvas
// with WebGL2, on 8-bit buffers of the canvas's fitted size.
import { translate } from "../i18n/language";
import { measureSince, measuring } from "../lib/measure";
import type { Grade } from "../lib/records";
import { blendNumber } from "./blend-modes";
import { drawEffects, effectReach } from "./effects";
import type { ColourTable, LutData } from "./colour-tables";
import { fitAspect, type Matrix3 } from "./geometry";
import { qualifierHue } from "./grade";
import { Grading, units } from "./grading";
import {
  LayerRun, gradesOf, isRunLayer, maxMappings, maxSamples, placedBox, placement, runBindings, runUnitsOf, shapeOf, type Sample,
} from "./layer-run";
import type { GradeNode, PreviewLayer, Transform } from "./layers";
import { blurScale, Masking, shrunkSigma } from "./masking";
import type { MaskAt } from "./masks";
import { madeOnUse, makeProgram, type Program, type Uniforms } from "./program";
import { blurShader, fxShader, growShader, maxRun, mixShader, placeShader, runShader, secShader, shrinkShader, withConstants, type RunShape } from "./shaders";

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

export type Crop = readonly number[];
type Input = Buffer | WebGLTexture;

// Buffer roles, in list order.
const acc = [0, 1];
const work = [2, 3, 4];
const trailBuffer = 5;
// The joined mask, the current shape, the next joined mask.
const maskBuffers = [6, 7, 8];
const matteBuffer = 9;
const bufferCount = 10;
// Masks and nodes follow the middle of a shutter's samples.
const middleOf = (layer: PreviewLayer): Transform => layer.xs[Math.floor(layer.xs.length / 2)] ?? { opacity: 1, scale: 1 };

// Run programs kept, the least recently used dropped first.
const keptRuns = 24;

// A picture's own size in pixels, as an upload of it without one would take.
function pictureSize(pic: TexImageSource): [number, number] {
  if (pic instanceof HTMLVideoElement) return [pic.videoWidth, pic.videoHeight];
  if (pic instanceof HTMLImageElement) return [pic.naturalWidth, pic.naturalHeight];
  if (typeof VideoFrame !== "undefined" && pic instanceof VideoFrame) return [pic.displayWidth, pic.displayHeight];
  return [(pic as ImageData).width, (pic as ImageData).height];
}

export class PreviewCompositor {
  readonly canvas: HTMLCanvasElement | OffscreenCanvas;
  readonly gl: WebGL2RenderingContext;
  // `out` is the run program of no layers: the frame so far onto the canvas.
  readonly P: { sec: Program; blur: Program; shrink: Program; grow: Program; mix: Program; out: Program };
  bufs: Buffer[] = [];
  bw = 0;
  bh = 0;
  // Each layer of a frame uploads into a texture of its own, so no upload
  // waits on a pass still reading the one before.
  readonly pics: WebGLTexture[] = [];
  readonly xf = new Float32Array(maxSamples * 4);
  readonly sc = new Float32Array(maxSamples * 2);
  readonly grading: Grading;
  // The clip whose echo trail the trail buffer holds, and the frame of its last step.
  trailOf = "";
  trailAt = -1;
  // Made at the first mask: its program and canvas cost a frame without masks.
  private maskingMade?: Masking;
  // Called when a LUT or colour table arrives, so the owner draws again.
  onReady: () => void = () => undefined;
  // Called once when a LUT or colour table can't be had, until it is had again.
  onFault: (what: { lut: string } | { colour: string }, error: unknown) => void = () => undefined;
  // Layers that need no buffer of their own are drawn together in one pass;
  // off, each takes its own passes, which draw the same frame.
  oneRun = true;
  // A layer's own passes draw only in the box its picture and effects can
  // reach; off, over the whole frame, which draws the same.
  boxed = true;
  // That box as the scissor takes it, while a layer's passes draw.
  private box: [number, number, number, number] | undefined;
  private accNow = 0;
  private workNow = 0;
  // Whether the accumulation holds anything yet; until then it is black.
  private drawn = false;
  private picNow = 0;
  private picture: WebGLTexture | undefined;
  private readonly run = new LayerRun();
  private readonly runs = new Map<string, Program>();
  // The placing and effect programs by the uniforms made constants in them.
  private readonly fixed = new Map<string, Program>();
  // Pairs of buffers smaller than the drawing size, by size, for wide blurs.
  private readonly smalls = new Map<string, [Buffer, Buffer]>();

  constructor(canvas: HTMLCanvasElement | OffscreenCanvas) {
    this.canvas = canvas;
    const gl = canvas.getContext("webgl2", { preserveDrawingBuffer: true, premultipliedAlpha: false, antialias: false });
    if (!gl) throw new Error(translate("This window can’t draw with WebGL2"));
    this.gl = gl as WebGL2RenderingContext;
    this.P = madeOnUse({
      sec: () => makeProgram(this.gl, secShader),
      blur: () => makeProgram(this.gl, blurShader),
      shrink: () => makeProgram(this.gl, shrinkShader),
      grow: () => makeProgram(this.gl, growShader),
      mix: () => makeProgram(this.gl, mixShader),
      out: () => this.runProgram([]),
    });
    const strip = this.gl.createBuffer();
    this.gl.bindBuffer(this.gl.ARRAY_BUFFER, strip);
    this.gl.bufferData(this.gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), this.gl.STATIC_DRAW);
    this.gl.enableVertexAttribArray(0);
    this.gl.vertexAttribPointer(0, 2, this.gl.FLOAT, false, 0, 0);
    this.grading = new Grading(this.gl, this.tex(), { ready: () => this.onReady(), fault: (what, error) => this.onFault(what, error) });
    this.run.free = runUnitsOf(this.gl.getParameter(this.gl.MAX_TEXTURE_IMAGE_UNITS) as number);
  }

  private get masking(): Masking {
    this.maskingMade ??= new Masking(this);
    return this.maskingMade;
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
    for (const b of [...this.bufs, ...[...this.smalls.values()].flat()]) {
      gl.deleteTexture(b.tex);
      gl.deleteFramebuffer(b.fb);
    }
    this.smalls.clear();
    this.bufs = Array.from({ length: bufferCount }, () => this.target(w, h));
    this.bw = w;
    this.bh = h;
  }

  // A new w × h buffer with no data.
  target(w: number, h: number): Buffer {
    const gl = this.gl;
    const tex = this.tex();
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    const fb = gl.createFramebuffer();
    if (!fb) throw new Error("framebuffer");
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
    return { tex, fb };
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
    if (this.box) {
      gl.enable(gl.SCISSOR_TEST);
      gl.scissor(...this.box);
    }
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    if (this.box) gl.disable(gl.SCISSOR_TEST);
  }

  // The masks' passes draw whole: their buffers are not the layer's.
  private unboxed<T>(draw: () => T): T {
    const box = this.box;
    this.box = undefined;
    try {
      return draw();
    } finally {
      this.box = box;
    }
  }

  clear(buffer: Buffer, alpha: number): void {
    const gl = this.gl;
    gl.bindFramebuffer(gl.FRAMEBUFFER, buffer.fb);
    gl.clearColor(0, 0, 0, alpha);
    gl.clear(gl.COLOR_BUFFER_BIT);
  }

  // Premultiplied "over", so a fill already in the target shows under the
  // picture; multiplied by the joined masks in `mask`, if given, which only
  // an empty target takes.
  place(
    target: Buffer, samples: readonly Sample[], crop: Crop, grade: Grade | undefined, round = 0, tile = false,
    mappings?: readonly Matrix3[], stacked = false, under?: Buffer, mask?: Buffer,
  ): void {
    const gl = this.gl;
    const taken = samples.slice(0, maxSamples);
    taken.forEach(([x, y, w, h, rot], i) => {
      this.xf.set([x, y, w, h], i * 4);
      const r = (-rot * Math.PI) / 180;
      this.sc.set([Math.sin(r), Math.cos(r)], i * 2);
    });
    const uv = [crop[0] ?? 0, crop[1] ?? 0, crop[2] ?? 1, crop[3] ?? 1];
    const shape: Record<string, number | boolean> = {
      u_homo: Boolean(mappings), u_stacked: stacked, u_under: Boolean(under), u_tile: tile, u_graded: Boolean(grade), u_masked: Boolean(mask),
    };
    if (taken.length <= 1) shape.u_n = 1;
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    const picture = under ?? this.picture!;
    this.pass(this.fixedProgram("place", shape), target, [picture, mask ?? picture], (u) => {
      gl.uniform1i(u("u_tex"), 0);
      gl.uniform1i(u("u_mask"), 1);
      gl.uniform1i(u("u_n"), Math.max(1, taken.length));
      gl.uniform4fv(u("u_xf"), this.xf, 0, taken.length * 4);
      gl.uniform2fv(u("u_sc"), this.sc, 0, taken.length * 2);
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
      gl.uniform4f(u("u_uv"), uv[0], uv[1], uv[2], uv[3]);
      gl.uniform1f(u("u_round"), round);
      this.setColour(u, "idt", units.idt, this.grading.inputNow);
      this.setGrade(u, grade);
    });
    gl.disable(gl.BLEND);
  }

  // The masks joined for a layer placed by transform t, in the first mask
  // buffer or in `out`.
  maskInto(masks: readonly MaskAt[], t: Transform, aspect: number, out?: Buffer): Buffer {
    const [joined, shape, scratch] = maskBuffers.map((i) => this.bufs[i]);
    return this.unboxed(() => this.masking.maskInto(masks, t, aspect, this.bw, this.bh, out ?? joined, shape, scratch));
  }

  // The nodes in order from the working buffer `from`; the buffer holding the
  // result. Their masks follow the layer's middle sample t.
  secs(nodes: readonly GradeNode[], from: number, t: Transform, aspect: number): number {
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
      const mask = node.masks ? this.maskInto(node.masks, t, aspect) : undefined;
      // Unit 2 holds the group's base, so the node's curve table takes a unit of its own.
      this.pass(this.P.sec, this.bufs[work[target]], [this.bufs[work[a]], mask ?? this.bufs[work[a]], this.bufs[work[base]]], (u) => {
        gl.uniform1i(u("u_a"), 0);
        gl.uniform1i(u("u_mask"), 1);
        gl.uniform1i(u("u_masked"), mask ? 1 : 0);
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

  // Two buffers of w × h, made at their first use and kept until the drawing size changes.
  smallPair(w: number, h: number): [Buffer, Buffer] {
    const key = `${w}x${h}`;
    let pair = this.smalls.get(key);
    if (!pair) {
      pair = [this.target(w, h), this.target(w, h)];
      this.smalls.set(key, pair);
    }
    return pair;
  }

  // The source blurred into target, by default itself. A wide blur is run
  // in a buffer a few times smaller, as it holds no detail the smaller
  // buffer loses, and read back linearly.
  blur(source: Buffer, scratch: Buffer, sigma: number, target = source): void {
    const gl = this.gl;
    if (sigma < 0.5) {
      if (target !== source) this.fxCopy(source, target);
      return;
    }
    const d = blurScale(sigma);
    if (d === 1) {
      this.blurAt(source, scratch, sigma, this.bw, this.bh, target);
      return;
    }
    const sw = Math.ceil(this.bw / d);
    const sh = Math.ceil(this.bh / d);
    const [a, b] = this.smallPair(sw, sh);
    const box = this.box;
    // The layer's box, d times smaller, holds all the blur's reach; outside it the small buffers stay clear.
    if (box) {
      this.clear(a, 0);
      this.clear(b, 0);
      const [x0, y0] = [Math.floor(box[0] / d), Math.floor(box[1] / d)];
      this.box = [x0, y0, Math.ceil((box[0] + box[2]) / d) - x0, Math.ceil((box[1] + box[3]) / d) - y0];
    }
    gl.viewport(0, 0, sw, sh);
    try {
      this.pass(this.P.shrink, a, [source], (u) => {
        gl.uniform2f(u("u_size"), sw, sh);
        gl.uniform1i(u("u_d"), d);
      });
      this.blurAt(a, b, shrunkSigma(sigma, d), sw, sh);
    } finally {
      this.box = box;
    }
    gl.viewport(0, 0, this.bw, this.bh);
    this.pass(this.P.grow, target, [a], (u) => gl.uniform1f(u("u_d"), d));
  }

  // Both directions of a blur of a w × h buffer, at that size, into target.
  blurAt(source: Buffer, scratch: Buffer, sigma: number, w: number, h: number, target = source): void {
    if (sigma < 0.5) return;
    const gl = this.gl;
    gl.viewport(0, 0, w, h);
    const run = (from: Buffer, to: Buffer, dx: number, dy: number) =>
      this.pass(this.P.blur, to, [from], (u) => {
        gl.uniform2f(u("u_size"), w, h);
        gl.uniform1i(u("u_a"), 0);
        gl.uniform2f(u("u_dir"), dx, dy);
        gl.uniform1f(u("u_sigma"), sigma);
      });
    run(source, scratch, 1, 0);
    run(scratch, target, 0, 1);
  }

  fx(source: Buffer, target: Buffer, kind: number, set?: (u: Uniforms) => void, second?: Buffer): void {
    const gl = this.gl;
    const program = this.fixedProgram("fx", { u_kind: kind });
    this.pass(program, target, [source, second ?? source], (u) => {
      gl.uniform1i(u("u_a"), 0);
      gl.uniform1i(u("u_b"), 1);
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
    this.drawn = false;
    this.picNow = 0;
    this.run.reset();
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    for (const layer of layers) {
      if (!(layer.alpha > 0)) continue;
      if (this.oneRun && isRunLayer(layer) && this.addToRun(layer)) continue;
      this.flushRun();
      this.startAccumulation();
      const result = layer.matteOf ? this.matted(layer, layer.matteOf) : this.layer(layer);
      if (result === undefined) continue;
      // Mixed by the run it begins, which the next layer drawn this way flushes first.
      if (this.oneRun) this.run.addPlaced(layer, this.bufs[work[result]].tex);
      else this.mixOnto(result, layer);
    }

    // The run left at the top, if any, goes straight onto the canvas.
    const rect = { x: Math.round((W - dw) / 2), y: Math.round((H - dh) / 2), w: dw, h: dh };
    this.drawRun(undefined, rect, W, H);
    this.run.reset();
    if (start) {
      // One pixel read back waits for the GPU, so its work is counted too.
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
      measureSince("preview-draw", start);
    }
    return rect;
  }

  // Hands the drawing so far to the GPU without waiting for the page's task to end.
  flush(): void {
    this.gl.flush();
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

  // The run program for these shapes, made at its first use.
  private runProgram(shapes: readonly RunShape[]): Program {
    const key = JSON.stringify(shapes);
    const gl = this.gl;
    const made = this.runs.get(key);
    if (made) {
      this.runs.delete(key);
      this.runs.set(key, made);
      return made;
    }
    const program = makeProgram(gl, runShader(shapes));
    gl.useProgram(program.program);
    gl.uniform1i(program.u("u_back"), 0);
    const bound = runBindings(shapes, this.run.free);
    bound.picture.forEach((unit, k) => gl.uniform1i(program.u(`u_p${k}`), unit));
    bound.mask.forEach((unit, k) => unit >= 0 && gl.uniform1i(program.u(`u_m${k}`), unit));
    bound.curve.forEach((unit, g) => unit >= 0 && gl.uniform1i(program.u(`u_c${g}`), unit));
    bound.lut.forEach((unit, g) => unit >= 0 && gl.uniform1i(program.u(`u_l${g}`), unit));
    this.runs.set(key, program);
    for (const [old, p] of this.runs) {
      if (this.runs.size <= keptRuns) break;
      // The frame's `out` stays.
      if (old === "[]") continue;
      gl.deleteProgram(p.program);
      this.runs.delete(old);
    }
    return program;
  }

  // The placing or effect program with these uniforms made constants, made at its first use.
  private fixedProgram(name: "place" | "fx", values: Record<string, number | boolean>): Program {
    const key = `${name} ${JSON.stringify(values)}`;
    let program = this.fixed.get(key);
    if (!program) {
      program = makeProgram(this.gl, withConstants(name === "place" ? placeShader : fxShader, values));
      this.fixed.set(key, program);
    }
    return program;
  }

  // The next picture texture of this frame; none when the upload throws.
  private upload(pic: NonNullable<PreviewLayer["pic"]>): WebGLTexture | undefined {
    const gl = this.gl;
    if (this.pics.length < maxRun) this.pics.push(this.tex());
    const texture = this.pics[this.picNow++ % this.pics.length];
    try {
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, texture);
      // Given its size, chromium uploads a video frame or an image's bytes
      // by a quicker way, about a third less time at 1080p.
      const [w, h] = pictureSize(pic);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, pic);
    } catch {
      return undefined;
    }
    return texture;
  }

  // False when the layer can't be drawn in a run even alone, for the units or grades it takes.
  private addToRun(layer: PreviewLayer): boolean {
    if (!layer.pic) return true;
    const input = this.view ? layer.input ?? "" : "";
    const tables = gradesOf(layer).map((grade) => this.grading.tablesOf(grade));
    const shape = shapeOf(layer, tables);
    if (!this.run.fitsAlone(shape)) return false;
    if (!this.run.fits(layer, input, shape)) this.flushRun();
    const picture = this.upload(layer.pic);
    if (!picture) return true;
    const mask = layer.masks && this.maskInto(layer.masks, middleOf(layer), layer.ar, this.masking.slot(this.run.masked, this.bw, this.bh)).tex;
    this.run.add(layer, picture, input, shape, tables, mask);
    return true;
  }

  // The passes of a layer with buffers of its own read the accumulation.
  private startAccumulation(): void {
    if (this.drawn) return;
    this.clear(this.bufs[acc[0]], 1);
    this.accNow = 0;
    this.drawn = true;
  }

  // The run so far into the other accumulation buffer, which becomes the accumulation.
  private flushRun(): void {
    if (this.run.count === 0) return;
    const other = 1 - this.accNow;
    this.drawRun(this.bufs[acc[other]], { x: 0, y: 0, w: this.bw, h: this.bh }, this.bw, this.bh);
    this.accNow = other;
    this.drawn = true;
    this.run.reset();
  }

  // The run onto the accumulation so far (or black), into a buffer or, without
  // one, onto the canvas in `rect` through the display view's table.
  private drawRun(target: Buffer | undefined, rect: Rect, W: number, H: number): void {
    const gl = this.gl;
    const run = this.run;
    const count = run.count;
    const shapes = run.pack(this.bw, this.bh);
    const program = shapes.length === 0 ? this.P.out : this.runProgram(shapes);
    const u = program.u;
    gl.useProgram(program.program);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.accumulation.tex);
    const bound = runBindings(shapes, run.free);
    const bind = (unit: number, target: number, tex: WebGLTexture | undefined) => {
      if (unit < 0 || !tex) return;
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(target, tex);
    };
    run.pictures.forEach((picture, k) => bind(bound.picture[k], gl.TEXTURE_2D, picture));
    run.masks.forEach((mask, k) => bind(bound.mask[k], gl.TEXTURE_2D, mask));
    run.tables.forEach((t, g) => {
      bind(bound.curve[g], gl.TEXTURE_2D, t.curve);
      bind(bound.lut[g], gl.TEXTURE_3D, t.lut?.tex);
    });
    gl.activeTexture(gl.TEXTURE0);
    gl.uniform2f(u("u_size"), this.bw, this.bh);
    gl.uniform1i(u("u_black"), this.drawn ? 0 : 1);
    gl.uniform4f(u("u_rect"), rect.x, rect.y, rect.w, rect.h);
    gl.uniform2f(u("u_canvas"), W, H);
    if (count > 0) {
      gl.uniform4fv(u("u_xf"), run.xf, 0, run.samples * 4);
      gl.uniform2fv(u("u_sc"), run.sc, 0, run.samples * 2);
      if (run.mappings > 0) gl.uniformMatrix3fv(u("u_h"), false, run.h, 0, run.mappings * 9);
      gl.uniform4iv(u("u_li"), run.li, 0, count * 4);
      gl.uniform2fv(u("u_lf"), run.lf, 0, count * 2);
      gl.uniform4fv(u("u_uv"), run.uv, 0, count * 4);
      const grades = run.grades;
      if (grades > 0) {
        gl.uniformMatrix4fv(u("u_gm"), false, run.gm, 0, grades * 16);
        gl.uniform3fv(u("u_lift"), run.lift, 0, grades * 3);
        gl.uniform3fv(u("u_gamma"), run.gamma, 0, grades * 3);
        gl.uniform3fv(u("u_gain"), run.gain, 0, grades * 3);
        gl.uniform2fv(u("u_gt"), run.gt, 0, grades * 2);
        gl.uniform4fv(u("u_nq0"), run.nq0, 0, grades * 4);
        gl.uniform4fv(u("u_nq1"), run.nq1, 0, grades * 4);
      }
      this.setColour(u, "idt", units.idt, run.input ?? "");
    }
    this.setColour(u, "view", units.view, !target && this.view ? `view=${this.view}` : "");
    gl.bindFramebuffer(gl.FRAMEBUFFER, target ? target.fb : null);
    gl.viewport(0, 0, W, H);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    // The other passes draw at the drawing size.
    if (!target) return;
    gl.viewport(0, 0, this.bw, this.bh);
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
    try {
      return this.layerPasses(layer);
    } finally {
      this.box = undefined;
    }
  }

  private layerPasses(layer: PreviewLayer): number | undefined {
    const gl = this.gl;
    this.grading.inputNow = this.view ? layer.input ?? "" : "";
    let under: Buffer | undefined;
    if (layer.under) {
      under = this.accumulation;
    } else {
      if (!layer.pic) return undefined;
      this.picture = this.upload(layer.pic);
      if (!this.picture) return undefined;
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
    const { samples, mappings } = placement(layer, W, H);
    const middle = middleOf(layer);
    // Over a fill the masks take a pass of their own, as they cut the fill too.
    const filled = layer.fill > 0;
    const mask = layer.masks && !filled ? this.maskInto(layer.masks, middle, layer.ar) : undefined;
    const reach = this.boxed && !filled ? effectReach(layer, W, H) : undefined;
    const box = reach === undefined ? undefined : placedBox(samples, Boolean(mappings), layer.tile, reach, W, H);
    if (box) {
      // Outside the box every working buffer stays clear, as every pass there would leave it.
      work.forEach((k) => this.clear(this.bufs[k], 0));
      this.box = [box[0], H - box[3], box[2] - box[0], box[3] - box[1]];
    }
    this.place(cur, samples, layer.crop, layer.grade, layer.round, layer.tile, mappings, layer.stacked ?? false, under, mask);
    if (layer.masks && filled) {
      const next = this.nextWork();
      this.fx(cur, this.bufs[work[next]], 21, undefined, this.maskInto(layer.masks, middle, layer.ar));
      this.workNow = next;
    }
    if (layer.secs) this.workNow = this.secs(layer.secs, this.workNow, middle, layer.ar);
    if (layer.fx.length > 0) this.workNow = drawEffects(this, layer, work.map((k) => this.bufs[k]), this.workNow, this.bufs[trailBuffer]);
    return this.workNow;
  }
}
