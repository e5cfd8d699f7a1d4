// The compositor's GLSL ES 3.00 programs. Every pass draws one strip over
// its whole target (a layer's own passes, cut to the layer's box); buffers
// hold premultiplied colour with rows bottom-up.
import { fxPieces } from "./fx-shader";

export const vertexShader = `#version 300 es
layout(location = 0) in vec2 p;
void main() { gl_Position = vec4(p, 0.0, 1.0); }
`;

export const head = `#version 300 es
precision highp float;
precision highp int;
uniform vec2 u_size;
out vec4 o;
const vec3 LUMA = vec3(0.2126, 0.7152, 0.0722);
vec2 topDown() { return vec2(gl_FragCoord.x, u_size.y - gl_FragCoord.y); }
`;

// A program's text with some of its int and bool uniforms made constants:
// SwiftShader pays for every branch a fragment could take, and leaves out
// those a constant turns off.
export function withConstants(text: string, values: Readonly<Record<string, number | boolean>>): string {
  return text.replace(/^uniform (bool|int) (u_\w+);$/gm, (line, type: string, name: string) =>
    name in values ? `const ${type} ${name} = ${String(values[name])};` : line);
}

// Values rounded as an 8-bit buffer rounds them.
const bytesPiece = `
vec4 byte4(vec4 v) { return floor(clamp(v, 0.0, 1.0) * 255.0 + 0.5) / 255.0; }
vec3 byte3(vec3 v) { return floor(clamp(v, 0.0, 1.0) * 255.0 + 0.5) / 255.0; }
`;

// The grade's matrix and wheels on unpremultiplied colour; without gamma
// (bent) the power, dear on SwiftShader, is left out, and so is a matrix
// that changes nothing (matrixed false): on SwiftShader it costs as much
// as the rest of a node.
const primariesPiece = `
vec3 primaries(vec3 c, mat4 m, bool matrixed, bool wheeled, bool bent, vec3 lift, vec3 gamma, vec3 gain) {
  if (matrixed) c = mat3(m) * c + m[3].xyz;
  c = clamp(c, 0.0, 1.0);
  if (wheeled) {
    c = c * (1.0 + gain) * (1.0 - lift) + lift;
    c = clamp(bent ? pow(max(c, 0.0), 1.0 / max(vec3(0.05), 1.0 + gamma)) : c, 0.0, 1.0);
  }
  return c;
}
`;

// The grade on unpremultiplied colour: matrix, wheels, curve table, 3D LUT.
const gradePiece = `${primariesPiece}
uniform mat4 u_grade;
uniform bool u_graded;
uniform bool u_wheeled;
uniform vec3 u_lift;
uniform vec3 u_gamma;
uniform vec3 u_gain;
uniform bool u_curved;
uniform sampler2D u_curve;
uniform bool u_luted;
uniform highp sampler3D u_lut;
uniform float u_lutn;
uniform float u_lutmix;
vec3 gradeIt(vec3 c) {
  c = primaries(c, u_grade, true, u_wheeled, u_wheeled, u_lift, u_gamma, u_gain);
  if (u_curved) {
    // The nearest of the 1025 samples, four to each 8-bit step: unfiltered reads are quicker.
    ivec3 q = ivec3(c * 1024.0 + 0.5);
    c = vec3(texelFetch(u_curve, ivec2(q.r, 0), 0).r, texelFetch(u_curve, ivec2(q.g, 0), 0).g, texelFetch(u_curve, ivec2(q.b, 0), 0).b);
  }
  if (u_luted) {
    vec3 q = (clamp(c, 0.0, 1.0) * (u_lutn - 1.0) + 0.5) / u_lutn;
    c = mix(c, texture(u_lut, q).rgb, u_lutmix);
  }
  return c;
}
`;

// Placing one sample of a picture: where a fragment falls in it, folded
// into and cut by its crop, rounded at the corners.
const placingPiece = `
uniform bool u_idted;
uniform highp sampler3D u_idt;
uniform float u_idtn;

vec4 inColour(vec4 px) {
  if (!u_idted || px.a <= 0.0) return px;
  vec3 q = (clamp(px.rgb / px.a, 0.0, 1.0) * (u_idtn - 1.0) + 0.5) / u_idtn;
  return vec4(texture(u_idt, q).rgb * px.a, px.a);
}

// A picture holding colour over alpha is read as one picture.
vec4 picture(sampler2D t, vec2 uv, bool stacked) {
  if (stacked) {
    vec3 c = texture(t, vec2(uv.x, uv.y * 0.5)).rgb;
    float a = texture(t, vec2(uv.x, 0.5 + uv.y * 0.5)).r;
    return inColour(vec4(c * a, a));
  }
  return inColour(texture(t, uv));
}

// The picture coordinate of fc by centre, size and turn, or by a perspective
// mapping; false where the mapping puts fc behind the eye.
bool pictureAt(vec2 fc, vec4 xf, vec2 sc, bool homo, mat3 h, out vec2 uv) {
  if (homo) {
    vec3 q = h * vec3(fc, 1.0);
    uv = q.xy / q.z;
    return q.z > 0.0;
  }
  vec2 d = fc - xf.xy;
  uv = vec2(d.x * sc.y - d.y * sc.x, d.x * sc.x + d.y * sc.y) / xf.zw + 0.5;
  return true;
}

// Tiling mirrors uv into the crop; false where it lies outside the crop.
bool cropped(inout vec2 uv, vec4 crop, bool tile) {
  vec2 c0 = crop.xy;
  vec2 c1 = crop.zw;
  if (tile) {
    vec2 span = c1 - c0;
    vec2 m = mod(uv - c0, 2.0 * span);
    uv = c0 + min(m, 2.0 * span - m);
  }
  return !(any(lessThan(uv, c0)) || any(greaterThan(uv, c1)));
}

// How much of a pixel the rounded corners leave, with half a pixel of soft edge.
float cornerCut(vec2 uv, vec4 crop, vec2 size, float radius) {
  if (radius <= 0.0) return 1.0;
  vec2 cs = (crop.zw - crop.xy) * size;
  float r = radius * min(cs.x, cs.y);
  vec2 e = min(uv - crop.xy, crop.zw - uv) * size;
  return e.x < r && e.y < r ? clamp(r - length(vec2(r) - e) + 0.5, 0.0, 1.0) : 1.0;
}
`;

// A picture placed by up to 32 samples (the motion-blur shutter), each by
// centre, size and turn or by a perspective mapping, cropped, rounded, tiled,
// turned into the working colour and graded, and multiplied by its joined
// masks as their own pass would; made for its shape with `withConstants`.
export const placeShader = `${head}${bytesPiece}${gradePiece}${placingPiece}
uniform sampler2D u_tex;
uniform bool u_masked;
uniform sampler2D u_mask;
uniform int u_n;
uniform vec4 u_xf[32];
uniform vec2 u_sc[32];
uniform bool u_homo;
uniform mat3 u_h[8];
uniform bool u_stacked;
uniform bool u_under;
uniform vec4 u_uv;
uniform float u_round;
uniform bool u_tile;

void main() {
  vec2 fc = topDown();
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 32; i++) {
    if (i >= u_n) break;
    vec2 uv;
    if (!pictureAt(fc, u_xf[i], u_sc[i], u_homo, u_h[min(i, 7)], uv) || !cropped(uv, u_uv, u_tile)) continue;
    // The picture so far under an adjustment layer is in working colour already.
    vec4 px = u_under ? texture(u_tex, vec2(uv.x, 1.0 - uv.y)) : picture(u_tex, uv, u_stacked);
    sum += px * cornerCut(uv, u_uv, u_xf[i].zw, u_round);
  }
  o = sum / float(u_n);
  if (u_graded && o.a > 0.0) o.rgb = gradeIt(o.rgb / o.a) * o.a;
  if (u_masked) o = byte4(o) * min(1.0, texture(u_mask, gl_FragCoord.xy / u_size).r);
}
`;

// How much a grading node's key takes of colour c: by hue (q0: centre,
// width), saturation (q0: low, high) and luma (luma: low, high), each with a
// soft edge; `by` says which of the three it keys by.
const keyPiece = `
float band(float v, float lo, float hi, float soft) {
  float w = clamp((v - lo + soft) / soft, 0.0, 1.0);
  if (hi > 0.0) w *= clamp((hi + soft - v) / soft, 0.0, 1.0);
  return w;
}

float keyedBy(vec3 c, vec4 q0, vec2 luma, float soft, bvec3 by) {
  float hi = max(c.r, max(c.g, c.b));
  float lo = min(c.r, min(c.g, c.b));
  float d = hi - lo;
  float h = 0.0;
  float sat = 0.0;
  if ((by.x || by.y) && d > 0.0 && hi > 0.0) {
    float x;
    if (hi == c.r) x = (c.g - c.b) / d;
    else if (hi == c.g) x = (c.b - c.r) / d + 2.0;
    else x = (c.r - c.g) / d + 4.0;
    h = fract(x / 6.0);
    sat = d / hi;
  }
  float m = 1.0;
  if (by.x) {
    float far = abs(h - q0.x);
    far = min(far, 1.0 - far);
    m *= clamp((q0.y / 2.0 + soft - far) / soft, 0.0, 1.0);
  }
  if (by.y) m *= band(sat, q0.z, q0.w, soft);
  if (by.z) m *= band(dot(LUMA, c), luma.x, luma.y, soft);
  return m;
}

bvec3 keyedByOf(vec4 q0, vec2 luma) { return bvec3(q0.y > 0.0, q0.z > 0.0 || q0.w > 0.0, luma.x > 0.0 || luma.y > 0.0); }
`;

// One grading node. Serial nodes grade the picture so far; parallel ones
// grade the group's base and keep the running mean of the group; a layer
// node lays its graded base over the picture so far. Alpha never changes.
export const secShader = `${head}${gradePiece}${keyPiece}
uniform sampler2D u_a;
uniform sampler2D u_mask;
uniform sampler2D u_base;
uniform bool u_masked;
uniform bool u_invert;
uniform bool u_keyed;
uniform vec4 u_q0;
uniform vec3 u_q1;
uniform float u_soft;
uniform int u_mode;
uniform float u_k;
uniform float u_mix;

void main() {
  vec2 q = gl_FragCoord.xy / u_size;
  vec4 s = texture(u_a, q);
  if (s.a <= 0.0) {
    o = s;
    return;
  }
  vec3 now = s.rgb / s.a;
  vec3 c = now;
  if (u_mode != 0) {
    vec4 b = texture(u_base, q);
    if (b.a > 0.0) c = b.rgb / b.a;
  }
  float m = u_masked ? min(1.0, texture(u_mask, q).r) : 1.0;
  if (u_keyed) m *= keyedBy(c, u_q0, u_q1.xy, u_soft, keyedByOf(u_q0, u_q1.xy));
  if (u_invert) m = 1.0 - m;
  m *= u_mix;
  vec3 g = gradeIt(c);
  vec3 r;
  if (u_mode == 1) r = now + (mix(c, g, m) - now) / u_k;
  else if (u_mode == 2) r = mix(now, g, m);
  else r = mix(c, g, m);
  o = vec4(r * s.a, s.a);
}
`;

// One direction of a Gaussian blur. Each read but the middle one takes two
// neighbouring pixels by a linear read between them, weighed as both; past
// 24 reads a side they lie a stride apart.
export const blurShader = `${head}
uniform sampler2D u_a;
uniform vec2 u_dir;
uniform float u_sigma;
float weight(float i) { return exp(-0.5 * i * i / (u_sigma * u_sigma)); }
void main() {
  float r = ceil(2.5 * u_sigma);
  float stride = max(2.0, 2.0 * ceil(r / 48.0));
  vec4 sum = texture(u_a, gl_FragCoord.xy / u_size);
  float weights = 1.0;
  for (float i = 1.0; i <= r; i += stride) {
    float w1 = weight(i);
    float w2 = weight(i + 1.0);
    float w = (w1 + w2) * stride * 0.5;
    vec2 at = u_dir * (i + w2 / (w1 + w2));
    sum += w * (texture(u_a, (gl_FragCoord.xy + at) / u_size) + texture(u_a, (gl_FragCoord.xy - at) / u_size));
    weights += 2.0 * w;
  }
  o = sum / weights;
}
`;

// A buffer u_d times smaller each way, each pixel the mean of its block
// (held to the buffer's edges), to blur wide at a small part of the cost.
export const shrinkShader = `${head}
uniform sampler2D u_a;
uniform int u_d;
void main() {
  ivec2 big = textureSize(u_a, 0);
  ivec2 from = ivec2(gl_FragCoord.xy) * u_d;
  vec4 sum = vec4(0.0);
  for (int y = 0; y < u_d; y++)
    for (int x = 0; x < u_d; x++) sum += texelFetch(u_a, min(from + ivec2(x, y), big - 1), 0);
  o = sum / float(u_d * u_d);
}
`;

// A buffer u_d times smaller read back at full size, linearly.
export const growShader = `${head}
uniform sampler2D u_a;
uniform float u_d;
void main() { o = texture(u_a, gl_FragCoord.xy / (u_d * vec2(textureSize(u_a, 0)))); }
`;

// The passes the compositor itself runs: 0 scales colour, 21 multiplies by a
// mask's red, 22 makes a matte from a picture's luma or alpha. Each kind is
// a program of its own, made with `withConstants`.
export const fxShader = `${head}
uniform sampler2D u_a;
uniform sampler2D u_b;
uniform int u_kind;
uniform float u_k;
uniform vec2 u_d;
uniform bool u_flag;
${fxPieces}
void main() {
  vec2 q = gl_FragCoord.xy / u_size;
  vec4 s = texture(u_a, q);
  if (u_kind == 0) {
    o = vec4(s.rgb * u_k, s.a);
  } else if (u_kind == 21) {
    o = s * min(1.0, texture(u_b, q).r);
  } else if (u_kind == 22) {
    float v = (u_d.x > 0.5 ? dot(LUMA, s.rgb) : s.a) * u_k;
    if (u_flag) v = 1.0 - v;
    o = vec4(v, v, v, 1.0);
  } else {
    o = effectKind(s, q);
  }
}
`;

// A layer laid onto the picture so far by blend mode; the result stays opaque.
// Each channel of the layer a over the picture b, in the order of the mode
// numbers. Overlay decides by the picture under the layer, hard light by the layer.
const blendFormulas = [
  "a",
  "a * b",
  "1.0 - (1.0 - a) * (1.0 - b)",
  "b < 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b)",
  "a > 0.5 ? b + (1.0 - b) * (2.0 * a - 1.0) * (0.5 - abs(b - 0.5)) : b - b * (1.0 - 2.0 * a) * (0.5 - abs(b - 0.5))",
  "a < 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b)",
  "min(1.0, a + b)",
  "abs(a - b)",
  "min(a, b)",
  "max(a, b)",
];

// `name`(back, s, alpha): the premultiplied layer s at opacity alpha over
// back, each channel by the function `ch`.
const onto = (name: string, ch: string) => `
vec3 ${name}(vec3 back, vec4 s, float alpha) {
  float a = min(1.0, s.a * alpha);
  if (a <= 0.0) return back;
  vec3 c = min(vec3(1.0), s.rgb / s.a);
  return mix(back, vec3(${ch}(c.r, back.r), ${ch}(c.g, back.g), ${ch}(c.b, back.b)), a);
}
`;

export const mixShader = `${head}
uniform sampler2D u_back;
uniform sampler2D u_a;
uniform float u_alpha;
uniform int u_mode;
float ch(float a, float b) {
  switch (u_mode) {
${blendFormulas.map((f, m) => (m === 0 ? "" : `    case ${m}: return ${f};\n`)).join("")}    default: return a;
  }
}
${onto("blendOnto", "ch")}
void main() {
  vec2 q = gl_FragCoord.xy / u_size;
  o = vec4(blendOnto(texture(u_back, q).rgb, texture(u_a, q), u_alpha), 1.0);
}
`;

// The most layers one run pass draws, each from its own texture unit, and
// the most grades (a layer's own and its nodes') it reads by uniforms.
export const maxRun = 8;
export const maxGrades = 8;

// A grade as a run's program reads it: by matrix, and by wheels, a curve
// table and a LUT when it has them.
export interface GradeShape {
  // Its matrix is not the identity.
  matrixed: boolean;
  wheeled: boolean;
  bent: boolean;
  curved: boolean;
  luted: boolean;
}

// A grading node: its mode as drawn (the first is always serial), whether
// keyed by hue, saturation and luma, and whether inverted.
export interface NodeShape extends GradeShape {
  mode: number;
  keyed?: [boolean, boolean, boolean];
  invert: boolean;
}

// What a run's program is made for, per layer: drawn already, one sample or
// a shutter of several, by perspective mapping or not, tiled, rounded,
// holding colour over alpha, graded, its grading nodes and its blend mode.
// Each layer's code is written for its own, since SwiftShader pays for every
// branch and loop a fragment could take.
export interface RunShape {
  // Drawn by its own passes already: read from its working buffer as it lies.
  placed: boolean;
  // Multiplied by its joined masks, read from a buffer of their own.
  masked?: boolean;
  many: boolean;
  homo: boolean;
  tile: boolean;
  round: boolean;
  stacked: boolean;
  // The layer's own grade, if any.
  grade?: GradeShape;
  nodes: NodeShape[];
  mode: number;
}

// Where a run keeps its samples and mappings: the layers of one sample first,
// at the places the program is written with; the shutters' after them, where
// `u_li` says. Grades take slots in layer order, each layer's own before its nodes'.
export function runSlots(shapes: readonly RunShape[]): { sample: number[]; mapping: number[]; grade: number[]; node: number[][]; grades: GradeShape[] } {
  let samples = 0;
  let mappings = 0;
  const sample = shapes.map((s) => (s.many || s.placed ? -1 : samples++));
  const mapping = shapes.map((s) => (!s.many && !s.placed && s.homo ? mappings++ : -1));
  const grades: GradeShape[] = [];
  const slot = (g: GradeShape) => grades.push(g) - 1;
  const grade: number[] = [];
  const node: number[][] = [];
  for (const s of shapes) {
    grade.push(s.grade ? slot(s.grade) : -1);
    node.push(s.nodes.map(slot));
  }
  return { sample, mapping, grade, node, grades };
}

// Grade slot g on unpremultiplied colour, as the passes' `gradeIt` grades.
function gradeCode(g: number, shape: GradeShape): string {
  const curve = shape.curved ? `
  ivec3 q = ivec3(c * 1024.0 + 0.5);
  c = vec3(texelFetch(u_c${g}, ivec2(q.r, 0), 0).r, texelFetch(u_c${g}, ivec2(q.g, 0), 0).g, texelFetch(u_c${g}, ivec2(q.b, 0), 0).b);` : "";
  const lut = shape.luted ? `
  vec3 t = (clamp(c, 0.0, 1.0) * (u_gt[${g}].x - 1.0) + 0.5) / u_gt[${g}].x;
  c = mix(c, texture(u_l${g}, t).rgb, u_gt[${g}].y);` : "";
  return `${shape.curved ? `uniform sampler2D u_c${g};\n` : ""}${shape.luted ? `uniform highp sampler3D u_l${g};\n` : ""}
vec3 grade${g}(vec3 c) {
  c = primaries(c, u_gm[${g}], ${shape.matrixed}, ${shape.wheeled}, ${shape.bent}, u_lift[${g}], u_gamma[${g}], u_gain[${g}]);${curve}${lut}
  return c;
}
`;
}

// Node slot g on the premultiplied picture so far s and its group's base b,
// as the node's own pass draws it; k is its place in a parallel group.
function nodeCode(g: number, shape: NodeShape, k: number): string {
  const r = shape.mode === 1 ? `now + (mix(c, gr, m) - now) / ${k}.0` : shape.mode === 2 ? "mix(now, gr, m)" : "mix(c, gr, m)";
  return `
vec4 node${g}(vec4 s, vec4 b) {
  if (s.a <= 0.0) return s;
  vec3 now = s.rgb / s.a;
  vec3 c = now;${shape.mode !== 0 ? "\n  if (b.a > 0.0) c = b.rgb / b.a;" : ""}
  float m = ${shape.keyed ? `keyedBy(c, u_nq0[${g}], u_nq1[${g}].xy, u_nq1[${g}].z, bvec3(${shape.keyed.join(", ")}))` : "1.0"};${shape.invert ? "\n  m = 1.0 - m;" : ""}
  m *= u_nq1[${g}].w;
  vec3 gr = grade${g}(c);
  return vec4((${r}) * s.a, s.a);
}
`;
}

// Layer k's nodes in order, each rounded as its pass's 8-bit buffer rounds it.
function nodesCode(k: number, shape: RunShape, slots: readonly number[]): string {
  let steps = "";
  let inGroup = 0;
  const nodes = shape.nodes.map((node, j) => {
    if (node.mode === 0) {
      steps += "  b = s;\n";
      inGroup = 0;
    }
    inGroup++;
    steps += `  s = byte4(node${slots[j]}(s, b));\n`;
    return nodeCode(slots[j], node, inGroup);
  });
  return `${nodes.join("")}
vec4 noded${k}(vec4 s) {
  vec4 b = s;
${steps}  return s;
}
`;
}

function placedLayer(shape: RunShape, k: number, sample: number, mapping: number, grade: number): string {
  const crop = `u_uv[${k}]`;
  // The grade reads the picture once, as the place pass does.
  const graded = (px: string) =>
    grade >= 0 ? `vec4 px = ${px};\n  if (px.a > 0.0) px.rgb = grade${grade}(px.rgb / px.a) * px.a;\n  return px;` : `return ${px};`;
  const read = (i: string) =>
    `picture(u_p${k}, uv, ${shape.stacked})${shape.round ? ` * cornerCut(uv, ${crop}, u_xf[${i}].zw, u_lf[${k}].x)` : ""}`;
  if (shape.placed) return `
vec4 placed${k}(vec2 fc) { return texture(u_p${k}, vec2(fc.x, u_size.y - fc.y) / u_size); }
`;
  if (!shape.many) {
    return `
vec4 placed${k}(vec2 fc) {
  vec2 uv;
  if (!pictureAt(fc, u_xf[${sample}], u_sc[${sample}], ${shape.homo}, u_h[${Math.max(0, mapping)}], uv) || !cropped(uv, ${crop}, ${shape.tile})) return vec4(0.0);
  ${graded(read(String(sample)))}
}
`;
  }
  const h = shape.homo ? "u_h[li.z + min(j, li.w - 1)]" : "u_h[0]";
  return `
vec4 placed${k}(vec2 fc) {
  ivec4 li = u_li[${k}];
  vec4 sum = vec4(0.0);
  for (int j = 0; j < 32; j++) {
    if (j >= li.y) break;
    int i = li.x + j;
    vec2 uv;
    if (!pictureAt(fc, u_xf[i], u_sc[i], ${shape.homo}, ${h}, uv) || !cropped(uv, ${crop}, ${shape.tile})) continue;
    sum += ${read("i")};
  }
  ${graded("sum / float(li.y)")}
}
`;
}

// A run of layers that need no buffer of their own, drawn in one pass: each
// placed from its own picture and blended in order onto what lies under the
// run (black when nothing does). Drawn into an accumulation buffer, or onto
// the canvas with black bars where the frame's aspect leaves room and
// through the display view's table. Values are rounded as the 8-bit buffers
// of the other passes round them, so both ways draw the same frame.
export function runShader(shapes: readonly RunShape[]): string {
  const { sample, mapping, grade, node, grades } = runSlots(shapes);
  const G = Math.max(1, grades.length);
  const modes = [...new Set(shapes.map((s) => s.mode))];
  const blends = modes.map((m) => `float ch${m}(float a, float b) { return ${blendFormulas[m] ?? "a"}; }\n${onto(`onto${m}`, `ch${m}`)}`).join("");
  const pictures = shapes.map((s, k) => `uniform sampler2D u_p${k};\n${s.masked ? `uniform sampler2D u_m${k};\n` : ""}`).join("");
  const graders = grades.map((g, i) => gradeCode(i, g)).join("");
  const placed = shapes.map((shape, k) => placedLayer(shape, k, sample[k], mapping[k], grade[k]) + (shape.nodes.length ? nodesCode(k, shape, node[k]) : "")).join("");
  const layers = shapes.map((s, k) => {
    const own = s.masked ? `byte4(byte4(placed${k}(fc)) * min(1.0, texture(u_m${k}, vec2(fc.x, u_size.y - fc.y) / u_size).r))` : `byte4(placed${k}(fc))`;
    const px = s.nodes.length ? `noded${k}(${own})` : own;
    return `  back = byte3(onto${s.mode}(back, ${px}, u_lf[${k}].y));\n`;
  }).join("");
  return `${head}${bytesPiece}${primariesPiece}${placingPiece}${keyPiece}
uniform sampler2D u_back;
uniform bool u_black;
uniform vec4 u_rect;
uniform vec2 u_canvas;
uniform bool u_viewed;
uniform highp sampler3D u_view;
uniform float u_viewn;
uniform float u_viewtop;
uniform vec4 u_xf[32];
uniform vec2 u_sc[32];
uniform mat3 u_h[8];
// Per shutter layer: its first sample and count, first mapping and count.
uniform ivec4 u_li[${maxRun}];
// Per layer: corner radius, opacity.
uniform vec2 u_lf[${maxRun}];
uniform vec4 u_uv[${maxRun}];
// Per grade: the matrix, the wheels, the LUT's size and mix.
uniform mat4 u_gm[${G}];
uniform vec3 u_lift[${G}];
uniform vec3 u_gamma[${G}];
uniform vec3 u_gain[${G}];
uniform vec2 u_gt[${G}];
// Per node's grade: its key's hue and saturation; luma, soft edge and mix.
uniform vec4 u_nq0[${G}];
uniform vec4 u_nq1[${G}];
${pictures}${graders}${blends}${placed}
void main() {
  vec2 fc = vec2(gl_FragCoord.x, u_canvas.y - gl_FragCoord.y) - u_rect.xy;
  if (any(lessThan(fc, vec2(0.0))) || any(greaterThan(fc, u_rect.zw))) {
    o = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  vec3 back = u_black ? vec3(0.0) : texture(u_back, vec2(fc.x, u_size.y - fc.y) / u_size).rgb;
${layers}  if (u_viewed) back = texture(u_view, (clamp(back / u_viewtop, 0.0, 1.0) * (u_viewn - 1.0) + 0.5) / u_viewn).rgb;
  o = vec4(clamp(back, 0.0, 1.0), 1.0);
}
`;
}
