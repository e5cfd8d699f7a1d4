// A layer's picture effects in the preview: keys with their matte controls,
// looks, blurs, shadow and the echo trail, in the backend's order and with
// its parameters at the drawing size.
import type { Buffer as Buf } from "./compositor";
import { blurScale, shrunkSigma } from "./masking";
import type { Uniforms } from "./program";
import { fxKinds } from "./fx-shader";
import type { EffectItem, PreviewLayer } from "./layers";

export type Rgb = [number, number, number];

export const effectOrder = [
  "chroma_key", "luma_key", "invert", "mono", "color_pop", "ink", "edges", "blur", "zoom_blur", "glow", "halftone",
  "rgb_split", "vignette", "grain", "shadow",
] as const;

const drawn = new Set<string>([...effectOrder, "echo"]);

// Kinds the backend draws on a clip's picture that the preview can't: a
// frame showing one is the backend's own.
const backendOnly = new Set(["halation", "flare", "photocopy", "glitch", "scanlines", "outline", "trail"]);

export const drawsEffects = (layer: Pick<PreviewLayer, "fx">): boolean => layer.fx.some((e) => drawn.has(e.kind));

// Paused, an echo's trail is the backend's, rebuilt there from the frames
// before this one; the preview keeps a trail only while it plays.
export const needsBackend = (layer: Pick<PreviewLayer, "fx">, playing: boolean): boolean =>
  layer.fx.some((e) => backendOnly.has(e.kind) || (!playing && e.kind === "echo"));

// The first item of each kind drawn, in the drawing order, echo last.
export function effectsInOrder(fx: readonly EffectItem[]): EffectItem[] {
  const first = (kind: string) => fx.find((e) => e.kind === kind);
  return [...effectOrder, "echo"].map(first).filter((e): e is EffectItem => e !== undefined);
}

export function hexToRgb(text: string | undefined): Rgb {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text ?? "");
  if (!m) return [1, 1, 1];
  return [parseInt(m[1], 16) / 255, parseInt(m[2], 16) / 255, parseInt(m[3], 16) / 255];
}

// The channel that leads by a quarter of its value, or -1; black leads with
// none, as the backend keys it.
export function dominantChannel(rgb: Rgb): number {
  const [middle, largest] = [...rgb].sort((a, b) => a - b).slice(1);
  if (!(largest > 0) || largest - middle < 0.25 * largest) return -1;
  return rgb.indexOf(largest);
}

// Hue in sixths over 6: 0..1.
export function hueOf([r, g, b]: Rgb): number {
  const mx = Math.max(r, g, b);
  const d = mx - Math.min(r, g, b);
  if (!(d > 0)) return 0;
  const sixths = mx === r ? ((g - b) / d + 6) % 6 : mx === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return sixths / 6;
}

export type TrailAction = "start" | "hold" | "add";

export function trailAction(trailOf: string, trailAt: number, id: string, frame: number): TrailAction {
  if (id !== trailOf || frame < trailAt || frame > trailAt + 3) return "start";
  return frame === trailAt ? "hold" : "add";
}

// One pass of the effect program: its kind and uniforms.
export interface FxPass {
  kind: number;
  k?: number;
  d?: [number, number];
  tint?: Rgb;
  tinted?: boolean;
  flag?: boolean;
  frame?: number;
  v?: Rgb;
}

// How one effect is drawn: one pass, a blur, or a part blurred and laid back.
export type EffectPlan =
  | { pass: FxPass; matte?: EffectItem }
  | { blur: number }
  | { glow: { bright: FxPass; sigma: number; add: FxPass } }
  | { shadow: { sigma: number; lay: FxPass } };

const orDefault = (v: number | undefined, def: number) => ((v ?? 0) > 0 ? v! : def);
const tinted = (color: string | undefined) => Boolean(color) && color !== "none";
const unit = (ch: number): Rgb => [ch === 0 ? 1 : 0, ch === 1 ? 1 : 0, ch === 2 ? 1 : 0];

// The plan of one effect at a drawing size of W × H, for the layer's frame f.
export function effectPlan(e: EffectItem, W: number, H: number, f: number): EffectPlan {
  const k = e.k;
  const k1 = Math.min(1, k);
  switch (e.kind) {
    case "chroma_key": {
      const colour = hexToRgb(e.color || "#00ff00");
      const ch = dominantChannel(colour);
      const d: [number, number] = [orDefault(e.size, 0.12), 0];
      const pass = ch >= 0 ? { kind: fxKinds.chromaKey, tint: unit(ch) } : { kind: fxKinds.chromaDistance, tint: colour };
      return { pass: { ...pass, k: k1, d, flag: Boolean(e.no_spill) }, matte: e };
    }
    case "luma_key": {
      const high = orDefault(e.high, 1);
      const low = (e.high ?? 0) > 0 ? e.low ?? 0 : orDefault(e.low, 0.05);
      return { pass: { kind: fxKinds.lumaKey, v: [low, high, orDefault(e.size, 0.05)], k: k1, flag: Boolean(e.invert) }, matte: e };
    }
    case "invert":
      return { pass: { kind: fxKinds.invert, k: k1 } };
    case "mono":
      return { pass: { kind: fxKinds.mono, k: k1 } };
    case "color_pop":
      return { pass: { kind: fxKinds.colourPop, k: k1, d: [hueOf(hexToRgb(e.color || "#ff0000")), orDefault(e.size, 0.08)] } };
    case "ink":
      return { pass: { kind: fxKinds.ink, k: k1, d: [orDefault(e.size, 0.5), 0], tint: hexToRgb(e.color) } };
    case "edges":
      return {
        pass: { kind: fxKinds.edges, k: k1, d: [Math.max(1, Math.floor(H / 720)), orDefault(e.size, 1)], tinted: tinted(e.color), tint: hexToRgb(e.color) },
      };
    case "blur":
      return { blur: k * 0.025 * H };
    case "zoom_blur": {
      // The backend's sample count for its reach: one sample per two pixels of travel, 4 to 32.
      const by = k * 0.25;
      return { pass: { kind: fxKinds.zoomBlur, k: by, d: [Math.min(32, Math.max(4, Math.ceil(Math.max(W, H) * by * 0.5))), 0] } };
    }
    case "glow":
      return {
        glow: {
          bright: { kind: fxKinds.bright },
          sigma: orDefault(e.size, 0.02) * H,
          add: { kind: fxKinds.glow, k: k * 1.6, tinted: Boolean(e.color), tint: hexToRgb(e.color) },
        },
      };
    case "halftone":
      return { pass: { kind: fxKinds.halftone, k: k1, d: [Math.max(3, orDefault(e.size, 0.01) * H), 0] } };
    case "rgb_split": {
      const reach = k * 0.02 * W;
      const turn = ((e.angle ?? 0) * Math.PI) / 180;
      return { pass: { kind: fxKinds.rgbSplit, d: [Math.round(reach * Math.cos(turn)), Math.round(reach * Math.sin(turn))] } };
    }
    case "vignette":
      return { pass: { kind: fxKinds.vignette, k } };
    case "grain":
      return { pass: { kind: fxKinds.grain, k: k * 0.14, frame: f } };
    case "shadow": {
      const reach = orDefault(e.size, 0.04) * H;
      const turn = ((e.angle ? e.angle : 90) * Math.PI) / 180;
      return {
        shadow: {
          sigma: reach,
          lay: {
            kind: fxKinds.shadow, k: k1, d: [Math.round(Math.cos(turn) * reach * 0.6), Math.round(Math.sin(turn) * reach * 0.6)],
            tint: tinted(e.color) ? hexToRgb(e.color) : [0, 0, 0],
          },
        },
      };
    }
    default:
      throw new Error(`the preview draws no effect ${e.kind}`);
  }
}

// The level and span of the matte's new edge, and the blur that softens it; none without choke or blur.
export function matteSoftening(e: EffectItem, H: number): { sigma: number; level: number; span: number } | undefined {
  const c = e.choke ?? 0;
  const b = e.matte_blur ?? 0;
  if (c === 0 && !(b > 0)) return undefined;
  return { sigma: Math.max(Math.abs(c), b) * 0.01 * H, level: c > 0 ? 0.05 : c < 0 ? 0.5 : 0, span: c === 0 ? 1 : 0.45 };
}

// How far past its picture a blur by sigma reaches, in drawing pixels:
// its reads, and a smaller buffer's blocks and read back.
const blurReach = (sigma: number): number => {
  if (sigma < 0.5) return 0;
  const d = blurScale(sigma);
  return d * (Math.ceil(2.5 * shrunkSigma(sigma, d)) + 4);
};

const offsetOf = (p: FxPass) => Math.max(Math.abs(p.d?.[0] ?? 0), Math.abs(p.d?.[1] ?? 0));

// How far past its picture a layer's effects can draw, in drawing pixels;
// none when they may draw anywhere (a live trail, a zoom blur's reads
// toward the middle, a matte shown opaque).
export function effectReach(layer: Pick<PreviewLayer, "fx" | "live" | "f">, W: number, H: number): number | undefined {
  let reach = 0;
  for (const e of effectsInOrder(layer.fx)) {
    if (e.kind === "echo") {
      if (layer.live) return undefined;
      continue;
    }
    const plan = effectPlan(e, W, H, layer.f);
    if ("blur" in plan) reach += blurReach(plan.blur);
    else if ("glow" in plan) reach += blurReach(plan.glow.sigma);
    else if ("shadow" in plan) reach += blurReach(plan.shadow.sigma) + offsetOf(plan.shadow.lay);
    else {
      const kind = plan.pass.kind;
      if (kind === fxKinds.zoomBlur || plan.matte?.show_matte) return undefined;
      if (kind === fxKinds.rgbSplit) reach += offsetOf(plan.pass);
      else if (kind === fxKinds.edges) reach += plan.pass.d![0];
      // A pixel takes the colour of its cell's middle.
      else if (kind === fxKinds.halftone) reach += Math.ceil(plan.pass.d![0]) + 1;
      if (plan.matte) reach += blurReach(matteSoftening(plan.matte, H)?.sigma ?? 0);
    }
  }
  return reach;
}

// What of the compositor the effects draw with.
export interface EffectHost {
  readonly gl: WebGL2RenderingContext;
  readonly bh: number;
  readonly bw: number;
  trailOf: string;
  trailAt: number;
  fx(source: Buf, target: Buf, kind: number, set?: (u: Uniforms) => void, second?: Buf): void;
  fxCopy(source: Buf, target: Buf): void;
  blur(source: Buf, scratch: Buf, sigma: number, target?: Buf): void;
  clear(buffer: Buf, alpha: number): void;
}

function setPass(gl: WebGL2RenderingContext, p: FxPass): (u: Uniforms) => void {
  return (u) => {
    gl.uniform1f(u("u_k"), p.k ?? 1);
    gl.uniform2f(u("u_d"), ...(p.d ?? [0, 0]));
    gl.uniform3f(u("u_tint"), ...(p.tint ?? [0, 0, 0]));
    gl.uniform1i(u("u_tinted"), p.tinted ? 1 : 0);
    gl.uniform1i(u("u_flag"), p.flag ? 1 : 0);
    gl.uniform1i(u("u_frame"), p.frame ?? 0);
    gl.uniform3f(u("u_v"), ...(p.v ?? [0, 0, 0]));
  };
}

// The matte controls after a key: the three buffers in their new roles.
export function matte(host: EffectHost, e: EffectItem, cur: Buf, spare1: Buf, spare2: Buf, H: number): [Buf, Buf, Buf] {
  const gl = host.gl;
  const soft = matteSoftening(e, H);
  if (soft) {
    host.blur(cur, spare2, soft.sigma, spare1);
    host.fx(cur, spare2, fxKinds.matte, setPass(gl, { kind: fxKinds.matte, d: [soft.level, soft.span] }), spare1);
    [cur, spare2] = [spare2, cur];
  }
  if (e.show_matte) {
    host.fx(cur, spare1, fxKinds.alphaShown);
    [cur, spare1] = [spare1, cur];
  }
  return [cur, spare1, spare2];
}

// The layer's effects from work buffer `at`; the buffer holding the result.
export function drawEffects(host: EffectHost, layer: PreviewLayer, work: readonly Buf[], at: number, trail: Buf): number {
  const gl = host.gl;
  const W = host.bw;
  const H = host.bh;
  let [cur, a, b] = [work[at], work[(at + 1) % 3], work[(at + 2) % 3]];
  const into = (target: Buf, p: FxPass, second?: Buf) => {
    host.fx(cur, target, p.kind, setPass(gl, p), second);
    if (target === a) [cur, a] = [a, cur];
    else [cur, b] = [b, cur];
  };
  let echoed = false;
  for (const e of effectsInOrder(layer.fx)) {
    if (e.kind === "echo") {
      echoed = true;
      if (!layer.live) continue;
      const action = trailAction(host.trailOf, host.trailAt, layer.id, layer.f);
      if (action === "start") host.clear(trail, 0);
      host.trailOf = layer.id;
      host.trailAt = layer.f;
      into(a, { kind: fxKinds.echo, k: action === "hold" ? 1 : 0.5 + 0.41 * Math.min(1, e.k) }, trail);
      if (action !== "hold") host.fxCopy(cur, trail);
      continue;
    }
    const plan = effectPlan(e, W, H, layer.f);
    if ("blur" in plan) {
      host.blur(cur, a, plan.blur);
    } else if ("glow" in plan) {
      host.fx(cur, a, plan.glow.bright.kind);
      host.blur(a, b, plan.glow.sigma);
      into(b, plan.glow.add, a);
    } else if ("shadow" in plan) {
      host.blur(cur, b, plan.shadow.sigma, a);
      into(b, plan.shadow.lay, a);
    } else {
      into(a, plan.pass);
      if (plan.matte) [cur, a, b] = matte(host, plan.matte, cur, a, b, H);
    }
  }
  // A frame drawn while not live ends the trail, so the next live one starts anew.
  if (echoed && !layer.live) host.trailOf = "";
  return work.indexOf(cur);
}
