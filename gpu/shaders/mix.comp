#version 450
// Lays one drawn layer onto the straight-colour canvas by blend mode and opacity.
layout(local_size_x = 16, local_size_y = 16) in;

layout(std430, binding = 0) readonly buffer Layer { vec4 layer[]; };
layout(std430, binding = 1) buffer Canvas { float canvas[]; };
layout(std430, binding = 2) buffer Cover { float cover[]; };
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

float blend(float s, float b) {
  switch (mx.mode) {
    case 1u: return s * b;
    case 2u: return 1.0 - (1.0 - s) * (1.0 - b);
    case 3u: return b < 0.5 ? 2.0 * s * b : 1.0 - 2.0 * (1.0 - s) * (1.0 - b);
    case 4u:
      if (s > 0.5) return b + (1.0 - b) * (2.0 * s - 1.0) * (0.5 - abs(b - 0.5));
      return b - b * (1.0 - 2.0 * s) * (0.5 - abs(b - 0.5));
    case 5u: return s < 0.5 ? 2.0 * s * b : 1.0 - 2.0 * (1.0 - s) * (1.0 - b);
    case 6u: return min(1.0, s + b);
    case 7u: return abs(s - b);
    case 8u: return min(s, b);
    case 9u: return max(s, b);
    default: return s;
  }
}

void main() {
  uint x = gl_GlobalInvocationID.x;
  uint y = gl_GlobalInvocationID.y;
  if (x >= mx.w || y >= mx.h) return;
  uint i = y * mx.w + x;
  vec4 L = layer[i];
  float a = L.a * mx.af;
  if (a <= 0.0) return;
  a = min(1.0, a);
  if (mx.covered == 1u && mx.under == 1u) {
    float ab = cover[i];
    if (ab <= 0.0) return;
    a = min(1.0, a / ab);
    for (uint c = 0u; c < 3u; c++) {
      float s = min(1.0, L[c] / L.a);
      float back = canvas[3u * i + c];
      canvas[3u * i + c] = back + (blend(s, back) - back) * a;
    }
  } else if (mx.covered == 1u) {
    float ab = cover[i];
    float ar = a + ab * (1.0 - a);
    for (uint c = 0u; c < 3u; c++) {
      float s = min(1.0, L[c] / L.a);
      float back = canvas[3u * i + c];
      float t = s + (blend(s, back) - s) * ab;
      canvas[3u * i + c] = (a * t + ab * (1.0 - a) * back) / ar;
    }
    cover[i] = ar;
  } else {
    for (uint c = 0u; c < 3u; c++) {
      float s = min(1.0, L[c] / L.a);
      float back = canvas[3u * i + c];
      canvas[3u * i + c] = back + (blend(s, back) - back) * a;
    }
  }
}
