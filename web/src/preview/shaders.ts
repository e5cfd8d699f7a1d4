// The compositor's GLSL ES 3.00 programs. Every pass draws one strip over
// its whole target; buffers hold premultiplied colour with rows bottom-up.

export const vertexShader = `#version 300 es
layout(location = 0) in vec2 p;
void main() { gl_Position = vec4(p, 0.0, 1.0); }
`;

const head = `#version 300 es
precision highp float;
precision highp int;
uniform vec2 u_size;
out vec4 o;
const vec3 LUMA = vec3(0.2126, 0.7152, 0.0722);
vec2 topDown() { return vec2(gl_FragCoord.x, u_size.y - gl_FragCoord.y); }
`;

// A picture placed by up to 32 samples (the motion-blur shutter), each by
// centre, size and turn or by a perspective mapping, cropped, rounded, tiled.
export const placeShader = `${head}
uniform sampler2D u_tex;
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

vec4 pic(vec2 uv) {
  if (u_under) return texture(u_tex, vec2(uv.x, 1.0 - uv.y));
  if (u_stacked) {
    vec3 c = texture(u_tex, vec2(uv.x, uv.y * 0.5)).rgb;
    float a = texture(u_tex, vec2(uv.x, 0.5 + uv.y * 0.5)).r;
    return vec4(c * a, a);
  }
  return texture(u_tex, uv);
}

void main() {
  vec2 fc = topDown();
  vec4 sum = vec4(0.0);
  vec2 c0 = u_uv.xy;
  vec2 c1 = u_uv.zw;
  for (int i = 0; i < 32; i++) {
    if (i >= u_n) break;
    vec4 xf = u_xf[i];
    vec2 uv;
    if (u_homo) {
      vec3 q = u_h[min(i, 7)] * vec3(fc, 1.0);
      if (q.z <= 0.0) continue;
      uv = q.xy / q.z;
    } else {
      vec2 d = fc - xf.xy;
      vec2 sc = u_sc[i];
      uv = vec2(d.x * sc.y - d.y * sc.x, d.x * sc.x + d.y * sc.y) / xf.zw + 0.5;
    }
    if (u_tile) {
      vec2 span = c1 - c0;
      vec2 m = mod(uv - c0, 2.0 * span);
      uv = c0 + min(m, 2.0 * span - m);
    }
    if (any(lessThan(uv, c0)) || any(greaterThan(uv, c1))) continue;
    vec4 px = pic(uv);
    if (u_round > 0.0) {
      vec2 cs = (c1 - c0) * xf.zw;
      float r = u_round * min(cs.x, cs.y);
      vec2 e = min(uv - c0, c1 - uv) * xf.zw;
      if (e.x < r && e.y < r) px *= clamp(r - length(vec2(r) - e) + 0.5, 0.0, 1.0);
    }
    sum += px;
  }
  o = sum / float(u_n);
}
`;

// One direction of a Gaussian blur, in at most about 49 taps.
export const blurShader = `${head}
uniform sampler2D u_a;
uniform vec2 u_dir;
uniform float u_sigma;
void main() {
  float r = ceil(2.5 * u_sigma);
  float stride = max(1.0, r / 24.0);
  vec4 sum = vec4(0.0);
  float weights = 0.0;
  for (float i = -r; i <= r; i += stride) {
    float w = exp(-0.5 * i * i / (u_sigma * u_sigma));
    sum += w * texture(u_a, (gl_FragCoord.xy + u_dir * i) / u_size);
    weights += w;
  }
  o = sum / weights;
}
`;

// The passes the compositor itself runs: 0 scales colour, 21 multiplies by a
// mask's red, 22 makes a matte from a picture's luma or alpha.
export const fxShader = `${head}
uniform sampler2D u_a;
uniform sampler2D u_b;
uniform int u_kind;
uniform float u_k;
uniform vec2 u_d;
uniform bool u_flag;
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
    o = s;
  }
}
`;

// A layer laid onto the picture so far by blend mode; the result stays opaque.
// Overlay decides by the picture under the layer, hard light by the layer.
export const mixShader = `${head}
uniform sampler2D u_back;
uniform sampler2D u_a;
uniform float u_alpha;
uniform int u_mode;
float ch(float a, float b) {
  switch (u_mode) {
    case 1: return a * b;
    case 2: return 1.0 - (1.0 - a) * (1.0 - b);
    case 3: return b < 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b);
    case 4:
      if (a > 0.5) return b + (1.0 - b) * (2.0 * a - 1.0) * (0.5 - abs(b - 0.5));
      return b - b * (1.0 - 2.0 * a) * (0.5 - abs(b - 0.5));
    case 5: return a < 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b);
    case 6: return min(1.0, a + b);
    case 7: return abs(a - b);
    case 8: return min(a, b);
    case 9: return max(a, b);
    default: return a;
  }
}
void main() {
  vec2 q = gl_FragCoord.xy / u_size;
  vec3 back = texture(u_back, q).rgb;
  vec4 s = texture(u_a, q);
  float a = min(1.0, s.a * u_alpha);
  if (a <= 0.0) {
    o = vec4(back, 1.0);
    return;
  }
  vec3 c = min(vec3(1.0), s.rgb / s.a);
  vec3 mixed = vec3(ch(c.r, back.r), ch(c.g, back.g), ch(c.b, back.b));
  o = vec4(mix(back, mixed, a), 1.0);
}
`;

// The frame onto the canvas, with black bars where its aspect leaves room.
export const outShader = `${head}
uniform sampler2D u_tex;
uniform vec4 u_rect;
uniform vec2 u_canvas;
void main() {
  vec2 fc = vec2(gl_FragCoord.x, u_canvas.y - gl_FragCoord.y);
  vec2 q = (fc - u_rect.xy) / u_rect.zw;
  if (any(lessThan(q, vec2(0.0))) || any(greaterThan(q, vec2(1.0)))) {
    o = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  vec3 c = texture(u_tex, vec2(q.x, 1.0 - q.y)).rgb;
  o = vec4(clamp(c, 0.0, 1.0), 1.0);
}
`;
