#version 450
// One per-pixel step of a layer effect, chosen by fx.kind (1 to 30): it
// reads the layer, "glo" and "aux" as earlier steps left them and writes one
// of them. Kind 20 works one line a work item.
layout(local_size_x = 16, local_size_y = 16) in;

// Bit k: kind k may run; the kernel still tests fx.kind, so a variant built
// for one kind gives that kind's pixels with the others compiled out.
layout(constant_id = 0) const uint FEATURES = 0xffffffffu;

layout(std430, binding = 0) buffer Lay { vec4 lay[]; };
layout(std430, binding = 1) buffer Glo { vec4 glo[]; };
layout(std430, binding = 2) buffer Aux { vec4 aux[]; };
layout(std140, binding = 3) uniform Fx {
  uint w;
  uint h;
  uint kind;
  uint f;
  float v;
  uint tinted;
  int i0;
  int i1;
  vec4 tint;
  vec4 p;
  vec4 q;
  vec4 bands[8];
} fx;

bool is(uint k) { return fx.kind == k && (FEATURES & (1u << k)) != 0u; }

float luma(vec3 c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

float noise(uint x, uint y, uint f) {
  uint hv = x * 374761393u + y * 668265263u + f * 2246822519u;
  hv = (hv ^ (hv >> 13)) * 1274126177u;
  hv = hv ^ (hv >> 16);
  return float(hv & 16777215u) / 16777215.0;
}

// (hue, saturation), both in [0, 1].
vec2 hueOf(vec3 c) {
  float hi = max(c.r, max(c.g, c.b));
  float lo = min(c.r, min(c.g, c.b));
  float d = hi - lo;
  if (d <= 0.0 || hi <= 0.0) return vec2(0.0);
  float hue;
  if (hi == c.r) {
    hue = (c.g - c.b) / d;
    if (hue < 0.0) hue += 6.0;
  } else if (hi == c.g) {
    hue = (c.b - c.r) / d + 2.0;
  } else {
    hue = (c.r - c.g) / d + 4.0;
  }
  return vec2(hue / 6.0, d / hi);
}

uint idx(int x, int y) { return uint(y) * fx.w + uint(x); }

bool inside(int x, int y) { return x >= 0 && y >= 0 && x < int(fx.w) && y < int(fx.h); }

// glo at (x, y), clamped onto the picture.
vec4 at(int x, int y) {
  return glo[idx(clamp(x, 0, int(fx.w) - 1), clamp(y, 0, int(fx.h) - 1))];
}

float lumaAt(int x, int y) { return luma(at(x, y).rgb); }

// glo at (x mod w, y); GLSL's % is not defined for negative operands.
vec4 wrapped(int x, int y) {
  int w = int(fx.w);
  return glo[idx(x >= 0 ? x % w : w - 1 - (-(x + 1)) % w, y)];
}

// Index of pixel j of line `line`: rows with i0 set, else columns.
uint runAt(uint line, uint j) { return fx.i0 != 0 ? line * fx.w + j : j * fx.w + line; }

// Copies into aux a slice about the middle of each run of light along the line.
void flareRuns(uint line, uint m) {
  uint j = 0u;
  while (j < m) {
    if (glo[runAt(line, j)].a <= 0.05) {
      ++j;
      continue;
    }
    uint k = j;
    while (k < m && glo[runAt(line, k)].a > 0.05) ++k;
    uint mid = (j + k) / 2u;
    uint hw = max(1u, (k - j) / 14u);
    uint from = mid >= j + hw ? mid - hw : j;
    uint to = min(k, mid + hw + 1u);
    for (uint s = from; s < to; ++s) aux[runAt(line, s)] = glo[runAt(line, s)];
    j = k;
  }
}

// u and t2 of the vignette: the pixel's centre from the picture's, in fractions.
vec2 fromCentre(uint x, uint y) {
  return vec2((float(x) + 0.5) / float(fx.w) - 0.5, (float(y) + 0.5) / float(fx.h) - 0.5);
}

void main() {
  uint x = gl_GlobalInvocationID.x;
  uint y = gl_GlobalInvocationID.y;
  if (is(20u)) {
    uint n = fx.i0 != 0 ? fx.h : fx.w;
    if (y == 0u && x < n) flareRuns(x, fx.i0 != 0 ? fx.w : fx.h);
    return;
  }
  if (x >= fx.w || y >= fx.h) return;
  uint i = y * fx.w + x;
  int xi = int(x), yi = int(y);
  vec4 p = lay[i];
  float a = p.a;
  vec4 P = fx.p;

  if (is(1u)) {
    p.rgb = p.rgb + (a - 2.0 * p.rgb) * fx.v;
  } else if (is(2u)) {
    p.rgb = p.rgb + (luma(p.rgb) - p.rgb) * fx.v;
  } else if (is(3u)) {
    vec2 u = fromCentre(x, y);
    float r = length(u) / sqrt(0.5);
    float t = clamp((r - 0.3) / 0.7, 0.0, 1.0);
    p.rgb = p.rgb * (1.0 - fx.v * t * t * (3.0 - 2.0 * t));
  } else if (is(4u)) {
    if (a > 0.0) {
      float n = noise(x, y, fx.f) + noise(x + 7919u, y + 104729u, fx.f) - 1.0;
      p.rgb = max(vec3(0.0), p.rgb + n * fx.v * a);
    }
  } else if (is(5u)) {
    glo[i] = a > 0.0 ? p * max(0.0, (luma(p.rgb) / a - 0.55) / 0.45) : vec4(0.0);
    return;
  } else if (is(6u)) {
    vec3 c = glo[i].rgb;
    if (fx.tinted != 0u) c = luma(c) * fx.tint.rgb * 1.4;
    p = vec4(p.rgb + c * fx.v, min(1.0, max(a, luma(c) * fx.v)));
  } else if (is(7u)) {
    if (a > 0.0) {
      int ch = clamp(fx.i0, 0, 2);
      float main_ = p[ch] / a;
      float other = max(p[(ch + 1) % 3], p[(ch + 2) % 3]) / a;
      float m = main_ - other;
      if (m > 0.0) {
        float over = clamp((m - 0.05) / P.y, 0.0, 1.0);
        float keep = 1.0 - over * P.x;
        if (fx.i1 == 0) p[ch] = (main_ + (other - main_) * P.x) * a;
        p *= keep;
      }
    }
  } else if (is(8u)) {
    if (a > 0.0) {
      vec3 c = p.rgb / a;
      float l = luma(c);
      float cb = (c.b - l) * 0.5389;
      float cr = (c.r - l) * 0.635;
      float d = length(vec2(cb - P.z, cr - P.w));
      float over = clamp((0.08 + P.y - d) / P.y, 0.0, 1.0);
      if (over > 0.0) {
        float keep = 1.0 - over * P.x;
        if (fx.i1 == 0) c = c + (l - c) * over * P.x;
        p = vec4(c * a * keep, a * keep);
      }
    }
  } else if (is(9u)) {
    if (a > 0.0) {
      float l = luma(p.rgb) / a;
      float keep = clamp((l - P.y + P.w) / P.w, 0.0, 1.0);
      if (P.z < 1.0) keep *= clamp((P.z + P.w - l) / P.w, 0.0, 1.0);
      if (fx.i0 != 0) keep = 1.0 - keep;
      keep = 1.0 - (1.0 - keep) * P.x;
      p *= keep;
    }
  } else if (is(10u)) {
    vec4 q = glo[i];
    float a2 = clamp((q.a - P.x) / P.y, 0.0, 1.0);
    if (a2 <= a && a > 0.0) {
      p = vec4(p.rgb * a2 / a, a2);
    } else if (q.a > 0.0) {
      p = vec4(q.rgb * a2 / q.a, a2);
    } else {
      p = vec4(0.0);
    }
  } else if (is(11u)) {
    p = vec4(a, a, a, 1.0);
  } else if (is(12u)) {
    vec2 hs = hueOf(p.rgb);
    float d = abs(hs.x - P.y);
    d = min(d, 1.0 - d);
    float keep = clamp((1.5 * P.z - d) / (0.5 * P.z), 0.0, 1.0) *
                 clamp((hs.y - 0.15) / 0.15, 0.0, 1.0);
    p.rgb = p.rgb + (luma(p.rgb) - p.rgb) * (P.x * (1.0 - keep));
  } else if (is(13u)) {
    if (a > 0.0) {
      float l = luma(p.rgb) / a;
      float t = clamp((l - P.y) / 0.02 + 0.5, 0.0, 1.0);
      p.rgb = p.rgb + (fx.tint.rgb * t * a - p.rgb) * P.x;
    }
  } else if (is(14u)) {
    int r = fx.i0;
    float gx = lumaAt(xi + r, yi - r) + 2.0 * lumaAt(xi + r, yi) + lumaAt(xi + r, yi + r) -
               lumaAt(xi - r, yi - r) - 2.0 * lumaAt(xi - r, yi) - lumaAt(xi - r, yi + r);
    float gy = lumaAt(xi - r, yi + r) + 2.0 * lumaAt(xi, yi + r) + lumaAt(xi + r, yi + r) -
               lumaAt(xi - r, yi - r) - 2.0 * lumaAt(xi, yi - r) - lumaAt(xi + r, yi - r);
    float line = min(1.0, sqrt(gx * gx + gy * gy) * P.y * 1.6);
    vec4 s = glo[i];
    vec3 e = fx.tinted != 0u ? fx.tint.rgb * line * s.a : s.rgb * line * 1.6;
    p = vec4(s.rgb + (min(vec3(s.a), e) - s.rgb) * P.x, s.a);
  } else if (is(15u)) {
    // A count below 1 would divide by zero: it takes the one sample.
    int n = max(fx.i0, 1);
    float cx = float(fx.w) / 2.0, cy = float(fx.h) / 2.0;
    vec4 sum = vec4(0.0);
    for (int k = 0; k < n; ++k) {
      float sc = 1.0 - P.x * float(k) / float(n);
      sum += at(int(cx + (float(x) + 0.5 - cx) * sc), int(cy + (float(y) + 0.5 - cy) * sc));
    }
    p = sum / float(n);
  } else if (is(16u)) {
    const float c45 = 0.70710678;
    float cell = P.y;
    float px = float(x) + 0.5, py = float(y) + 0.5;
    float qx = c45 * (px + py), qy = c45 * (py - px);
    float cqx = (floor(qx / cell) + 0.5) * cell, cqy = (floor(qy / cell) + 0.5) * cell;
    vec4 c = at(int(floor(c45 * (cqx - cqy))), int(floor(c45 * (cqx + cqy))));
    float l = c.a > 0.0 ? clamp(luma(c.rgb) / c.a, 0.0, 1.0) : 1.0;
    float rad = 0.5 * cell * sqrt(1.0 - l) * 1.35;
    float ink = clamp(rad + 0.75 - distance(vec2(qx, qy), vec2(cqx, cqy)), 0.0, 1.0);
    vec3 hc = min(vec3(c.a), c.rgb * 1.08) * (1.0 - ink) + c.rgb * 0.4 * ink;
    p.rgb = p.rgb + (hc - p.rgb) * P.x;
  } else if (is(17u)) {
    vec4 red = inside(xi - fx.i0, yi - fx.i1) ? glo[idx(xi - fx.i0, yi - fx.i1)] : vec4(0.0);
    vec4 blue = inside(xi + fx.i0, yi + fx.i1) ? glo[idx(xi + fx.i0, yi + fx.i1)] : vec4(0.0);
    vec4 s = glo[i];
    p = vec4(red.r, s.g, blue.b, max(s.a, max(red.a, blue.a)));
  } else if (is(18u)) {
    glo[i] = a > 0.0 ? p * clamp((luma(p.rgb) / a - P.x) / P.y, 0.0, 1.0) : vec4(0.0);
    return;
  } else if (is(19u)) {
    vec3 c = aux[i].rgb;
    if (fx.i0 != 0) c = max(vec3(0.0), c - glo[i].rgb);
    float yl = luma(c);
    if (yl > 0.0) {
      vec3 e = min(vec3(1.0), (c * (1.0 - P.x) + yl * fx.tint.rgb * P.x * 1.5) * P.y);
      p.rgb = p.rgb + e - p.rgb * e;
      p.a = min(1.0, max(a, max(e.r, max(e.g, e.b))));
    }
  } else if (is(21u)) {
    glo[i] = vec4(a > 0.0 ? luma(p.rgb) / a : 1.0);
    return;
  } else if (is(22u)) {
    if (a > 0.0) {
      vec2 u = fromCentre(x, y);
      float edge = 0.12 * dot(u, u) * 4.0;
      uint tick = uint(fx.i0);
      float n = noise(x / 2u, y / 2u, tick) - 0.5;
      float speck = noise(x / 3u + 911u, y / 3u + 313u, tick) > 0.996 ? 1.0 : 0.0;
      float t = (glo[i].x - P.y + edge + n * 0.12) * 14.0;
      float ink = min(1.0, 1.0 / (1.0 + exp(t)) + speck);
      vec3 c = (fx.tint.rgb * (1.0 - ink) + vec3(0.07, 0.07, 0.08) * ink) * a;
      p.rgb = p.rgb + (c - p.rgb) * P.x;
    }
  } else if (is(23u)) {
    int found = -1;
    for (int b = 0; b < min(fx.i0, 8); ++b) {
      int y0 = int(fx.bands[b].x);
      if (yi >= y0 && yi < min(int(fx.h), y0 + int(fx.bands[b].y))) found = b;
    }
    if (found >= 0) {
      int back = xi + int(fx.bands[found].z);
      int split = int(fx.bands[found].w);
      vec4 r = wrapped(back, yi), g = wrapped(back + split, yi), bl = wrapped(back + 2 * split, yi);
      p = vec4(r.r, g.g, bl.b, max(r.a, max(g.a, bl.a)));
    }
  } else if (is(24u)) {
    float ph = (float(y) + 0.5 + P.z) / P.y;
    float d = 0.5 - 0.5 * cos(6.2831853 * ph);
    p.rgb = p.rgb * (1.0 - P.x * d * d);
  } else if (is(25u)) {
    glo[i] = vec4(a);
    return;
  } else if (is(26u)) {
    float under = clamp((glo[i].x - 0.04) / 0.12, 0.0, 1.0) * P.x * (1.0 - a);
    if (under > 0.0) p = vec4(p.rgb + fx.tint.rgb * under, a + under);
  } else if (is(27u)) {
    int sx = xi - fx.i0, sy = yi - fx.i1;
    if (inside(sx, sy)) {
      float sa = glo[idx(sx, sy)].x * P.x;
      if (sa > 0.0) {
        float under = sa * (1.0 - a);
        p = vec4(p.rgb + fx.tint.rgb * under, a + under);
      }
    }
  } else if (is(28u)) {
    if (fx.i0 == 0) p = max(p, aux[i] * P.x);
    aux[i] = p;
  } else if (is(29u)) {
    if (fx.i0 == 0) {
      vec4 t = aux[i];
      float ta = t.a * P.x;
      if (ta > 0.0) {
        vec3 c = fx.tinted != 0u ? fx.tint.rgb * ta : t.rgb * P.x;
        p = vec4(p.rgb + c * (1.0 - a), a + ta * (1.0 - a));
      }
    }
    aux[i] = p;
  } else if (is(30u)) {
    p.rgb = p.rgb * 0.8;
  } else {
    return;
  }
  lay[i] = p;
}
