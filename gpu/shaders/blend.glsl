// A drawn layer's pixel laid onto the straight-colour canvas by blend mode
// and opacity; the mix kernels share it. Each function takes the mix
// features (MixFeature) its pass uses, a constant (bit m for blend mode m
// 1..9, and the three ways of laying), and the layer's Mix block.
const uint ONTO_UNDER = 1024u, ONTO_COVERED = 2048u, ONTO_PLAIN = 4096u;

struct Mix {
  uint w;
  uint h;
  uint mode;
  uint covered;
  float af;
  uint under;
  float _b;
  float _c;
};

bool mixOn(uint features, uint f) { return (features & f) != 0u; }
bool is(uint f, Mix mx, uint m) { return mixOn(f, 1u << m) && mx.mode == m; }

float blend(uint f, Mix mx, float s, float b) {
  if (is(f, mx, 1u)) return s * b;
  if (is(f, mx, 2u)) return 1.0 - (1.0 - s) * (1.0 - b);
  if (is(f, mx, 3u)) return b < 0.5 ? 2.0 * s * b : 1.0 - 2.0 * (1.0 - s) * (1.0 - b);
  if (is(f, mx, 4u)) {
    if (s > 0.5) return b + (1.0 - b) * (2.0 * s - 1.0) * (0.5 - abs(b - 0.5));
    return b - b * (1.0 - 2.0 * s) * (0.5 - abs(b - 0.5));
  }
  if (is(f, mx, 5u)) return s < 0.5 ? 2.0 * s * b : 1.0 - 2.0 * (1.0 - s) * (1.0 - b);
  if (is(f, mx, 6u)) return min(1.0, s + b);
  if (is(f, mx, 7u)) return abs(s - b);
  if (is(f, mx, 8u)) return min(s, b);
  if (is(f, mx, 9u)) return max(s, b);
  return s;
}

// L, the layer's premultiplied pixel, onto back, the canvas's straight
// colour, and ab, its coverage.
void layOnto(uint f, Mix mx, vec4 L, inout vec3 back, inout float ab) {
  float a = L.a * mx.af;
  if (a <= 0.0) return;
  a = min(1.0, a);
  vec3 s = vec3(min(1.0, L.r / L.a), min(1.0, L.g / L.a), min(1.0, L.b / L.a));
  if (mixOn(f, ONTO_UNDER) && mx.covered == 1u && mx.under == 1u) {
    if (ab <= 0.0) return;
    a = min(1.0, a / ab);
    for (uint c = 0u; c < 3u; c++) back[c] = back[c] + (blend(f, mx, s[c], back[c]) - back[c]) * a;
  } else if (mixOn(f, ONTO_COVERED) && mx.covered == 1u) {
    float ar = a + ab * (1.0 - a);
    for (uint c = 0u; c < 3u; c++) {
      float t = s[c] + (blend(f, mx, s[c], back[c]) - s[c]) * ab;
      back[c] = (a * t + ab * (1.0 - a) * back[c]) / ar;
    }
    ab = ar;
  } else if (mixOn(f, ONTO_PLAIN)) {
    for (uint c = 0u; c < 3u; c++) back[c] = back[c] + (blend(f, mx, s[c], back[c]) - back[c]) * a;
  }
}
