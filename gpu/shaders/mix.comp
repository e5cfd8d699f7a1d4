#version 450
// Lays one drawn layer onto the straight-colour canvas by blend mode and opacity,
// four pixels a work item (their twelve canvas floats are three whole vec4s).
// Reads go through texel views, writes through storage buffers of the same
// bytes: a CPU-backed driver stores lane by lane, so fewer, wider stores.
layout(local_size_x = 64) in;

layout(binding = 0) uniform samplerBuffer layer;
layout(std430, binding = 1) writeonly buffer Canvas { vec4 canvas[]; };
layout(std430, binding = 2) writeonly buffer Cover { vec4 cover[]; };
layout(std140, binding = 3) uniform Mix {
  uint w;
  uint h;
  uint mode;
  uint covered;
  float af;
  uint under;
  float _b;
  float _c;
} mx;
layout(binding = 4) uniform samplerBuffer canvasIn;
layout(binding = 5) uniform samplerBuffer coverIn;

// The features a pass may use (MixFeature): bit m for blend mode m 1..9,
// and the three ways of laying; the rest compile out.
layout(constant_id = 0) const uint FEATURES = 0xffffffffu;
const uint ONTO_UNDER = 1024u, ONTO_COVERED = 2048u, ONTO_PLAIN = 4096u;
bool has(uint f) { return (FEATURES & f) != 0u; }
bool is(uint m) { return has(1u << m) && mx.mode == m; }

float blend(float s, float b) {
  if (is(1u)) return s * b;
  if (is(2u)) return 1.0 - (1.0 - s) * (1.0 - b);
  if (is(3u)) return b < 0.5 ? 2.0 * s * b : 1.0 - 2.0 * (1.0 - s) * (1.0 - b);
  if (is(4u)) {
    if (s > 0.5) return b + (1.0 - b) * (2.0 * s - 1.0) * (0.5 - abs(b - 0.5));
    return b - b * (1.0 - 2.0 * s) * (0.5 - abs(b - 0.5));
  }
  if (is(5u)) return s < 0.5 ? 2.0 * s * b : 1.0 - 2.0 * (1.0 - s) * (1.0 - b);
  if (is(6u)) return min(1.0, s + b);
  if (is(7u)) return abs(s - b);
  if (is(8u)) return min(s, b);
  if (is(9u)) return max(s, b);
  return s;
}

// Pixel i of the canvas: back its straight colour, ab its coverage.
void lay(uint i, inout vec3 back, inout float ab) {
  if (i >= mx.w * mx.h) return;
  vec4 L = texelFetch(layer, int(i));
  float a = L.a * mx.af;
  if (a <= 0.0) return;
  a = min(1.0, a);
  vec3 s = vec3(min(1.0, L.r / L.a), min(1.0, L.g / L.a), min(1.0, L.b / L.a));
  if (has(ONTO_UNDER) && mx.covered == 1u && mx.under == 1u) {
    if (ab <= 0.0) return;
    a = min(1.0, a / ab);
    for (uint c = 0u; c < 3u; c++) back[c] = back[c] + (blend(s[c], back[c]) - back[c]) * a;
  } else if (has(ONTO_COVERED) && mx.covered == 1u) {
    float ar = a + ab * (1.0 - a);
    for (uint c = 0u; c < 3u; c++) {
      float t = s[c] + (blend(s[c], back[c]) - s[c]) * ab;
      back[c] = (a * t + ab * (1.0 - a) * back[c]) / ar;
    }
    ab = ar;
  } else if (has(ONTO_PLAIN)) {
    for (uint c = 0u; c < 3u; c++) back[c] = back[c] + (blend(s[c], back[c]) - back[c]) * a;
  }
}

void main() {
  uint q = gl_GlobalInvocationID.x;
  if (q >= (mx.w * mx.h + 3u) / 4u) return;
  vec4 c0 = texelFetch(canvasIn, int(3u * q));
  vec4 c1 = texelFetch(canvasIn, int(3u * q + 1u));
  vec4 c2 = texelFetch(canvasIn, int(3u * q + 2u));
  vec4 ab = texelFetch(coverIn, int(q));
  vec3 p0 = c0.xyz, p1 = vec3(c0.w, c1.xy), p2 = vec3(c1.zw, c2.x), p3 = c2.yzw;
  lay(4u * q, p0, ab.x);
  lay(4u * q + 1u, p1, ab.y);
  lay(4u * q + 2u, p2, ab.z);
  lay(4u * q + 3u, p3, ab.w);
  canvas[3u * q] = vec4(p0, p1.x);
  canvas[3u * q + 1u] = vec4(p1.yz, p2.xy);
  canvas[3u * q + 2u] = vec4(p2.z, p3);
  if (has(ONTO_COVERED) && mx.covered == 1u && mx.under != 1u) cover[q] = ab;
}
