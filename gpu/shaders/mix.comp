#version 450
// Lays one drawn layer onto the straight-colour canvas by blend mode and opacity.
// Reads go through texel views, writes through storage buffers of the same bytes.
layout(local_size_x = 16, local_size_y = 16) in;

layout(binding = 0) uniform samplerBuffer layer;
layout(std430, binding = 1) writeonly buffer Canvas { float canvas[]; };
layout(std430, binding = 2) writeonly buffer Cover { float cover[]; };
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

void main() {
  uint x = gl_GlobalInvocationID.x;
  uint y = gl_GlobalInvocationID.y;
  if (x >= mx.w || y >= mx.h) return;
  uint i = y * mx.w + x;
  vec4 L = texelFetch(layer, int(i));
  float a = L.a * mx.af;
  if (a <= 0.0) return;
  a = min(1.0, a);
  if (has(ONTO_UNDER) && mx.covered == 1u && mx.under == 1u) {
    float ab = texelFetch(coverIn, int(i)).r;
    if (ab <= 0.0) return;
    a = min(1.0, a / ab);
    for (uint c = 0u; c < 3u; c++) {
      float s = min(1.0, L[c] / L.a);
      float back = texelFetch(canvasIn, int(3u * i + c)).r;
      canvas[3u * i + c] = back + (blend(s, back) - back) * a;
    }
  } else if (has(ONTO_COVERED) && mx.covered == 1u) {
    float ab = texelFetch(coverIn, int(i)).r;
    float ar = a + ab * (1.0 - a);
    for (uint c = 0u; c < 3u; c++) {
      float s = min(1.0, L[c] / L.a);
      float back = texelFetch(canvasIn, int(3u * i + c)).r;
      float t = s + (blend(s, back) - s) * ab;
      canvas[3u * i + c] = (a * t + ab * (1.0 - a) * back) / ar;
    }
    cover[i] = ar;
  } else if (has(ONTO_PLAIN)) {
    for (uint c = 0u; c < 3u; c++) {
      float s = min(1.0, L[c] / L.a);
      float back = texelFetch(canvasIn, int(3u * i + c)).r;
      canvas[3u * i + c] = back + (blend(s, back) - back) * a;
    }
  }
}
