// A picture sampled through up to 32 placements: crop, mirror tiling,
// bilinear taps, round corners and grade; the place kernels share it. Each
// function takes the picture, the place features (PlaceFeature) its pass
// uses, a constant, and the layer's Place block. The includer declares
// them: uniform blocks, since on a CPU-backed driver a storage read costs a
// loop over the lanes, a uniform one a single load.
const uint TILE = 1u, ROUND = 2u, GRADED = 4u, WHEELS = 8u, CURVED = 16u, LUTED = 32u,
           MASKED = 64u, HOMO = 128u, FLAT = 256u, FILTERED = 512u, MANY = 1024u,
           BELOW = 2048u, STRAIGHT = 4096u, CROPPED = 8192u;

struct Xf {
  float w;
  float h;
  float cx;
  float cy;
  float sn;
  float cs;
  uint homo;
  uint _p;
  vec4 inv0;
  vec4 inv1;
  vec4 inv2;
};

bool on(uint features, uint f) { return (features & f) != 0u; }

struct Place {
  uvec2 size;
  uvec2 picsize;
  uvec4 rect;
  vec4 crop;
  uint n;
  uint tile;
  uint graded;
  uint wheels;
  uint curved;
  uint luted;
  uint lutn;
  uint masked;
  float rnd;
  float lutmix;
  uint maskall;
  uint straight;
  vec4 m0;
  vec4 m1;
  vec4 m2;
  vec4 gain;
  vec4 lift;
  vec4 gamma;
};
layout(std140, binding = 3) uniform Xs { Xf xs[32]; };
layout(std430, binding = 4) readonly buffer Curve { float curve[]; };
layout(std430, binding = 5) readonly buffer Lut { float lut[]; };
layout(std430, binding = 6) readonly buffer Mask { float mask[]; };

// Texel i of the picture, premultiplied; 8-bit straight texels are
// multiplied here as the unpack kernel would have.
vec4 texel(samplerBuffer pic, uint f, Place pl, int i) {
  vec4 t = texelFetch(pic, i);
  if (on(f, STRAIGHT) && pl.straight != 0u) t.rgb *= t.a;
  return t;
}

// GLSL's mod floors; the repeat needs the remainder with the dividend's sign.
float mirror(float s, float lo, float hi) {
  float span = hi - lo;
  if (span <= 0.0 || (lo <= s && s <= hi)) return s;
  float m = (s - lo) - 2.0 * span * trunc((s - lo) / (2.0 * span));
  if (m < 0.0) m += 2.0 * span;
  if (m > span) m = 2.0 * span - m;
  return lo + m;
}

float corner(Place pl, float u, float v, float w, float h) {
  float cw = (pl.crop.z - pl.crop.x) * w;
  float ch = (pl.crop.w - pl.crop.y) * h;
  float r = pl.rnd * min(cw, ch);
  float dx = min(u - pl.crop.x, pl.crop.z - u) * w;
  float dy = min(v - pl.crop.y, pl.crop.w - v) * h;
  if (dx >= r || dy >= r) return 1.0;
  float e = r - length(vec2(r - dx, r - dy));
  return clamp(e + 0.5, 0.0, 1.0);
}

vec3 lut_entry(uint n, uint r, uint g, uint b) {
  uint e = ((b * n + g) * n + r) * 3u;
  return vec3(lut[e], lut[e + 1u], lut[e + 2u]);
}

vec3 lut3(Place pl, vec3 v) {
  uint n = pl.lutn;
  vec3 s = clamp(v, 0.0, 1.0) * float(n - 1u);
  uvec3 i = min(uvec3(n - 2u), uvec3(floor(s)));
  vec3 f = s - vec3(i);
  vec3 c00 = mix(lut_entry(n, i.x, i.y, i.z), lut_entry(n, i.x + 1u, i.y, i.z), f.x);
  vec3 c10 = mix(lut_entry(n, i.x, i.y + 1u, i.z), lut_entry(n, i.x + 1u, i.y + 1u, i.z), f.x);
  vec3 c01 = mix(lut_entry(n, i.x, i.y, i.z + 1u), lut_entry(n, i.x + 1u, i.y, i.z + 1u), f.x);
  vec3 c11 = mix(lut_entry(n, i.x, i.y + 1u, i.z + 1u), lut_entry(n, i.x + 1u, i.y + 1u, i.z + 1u), f.x);
  return mix(mix(c00, c10, f.y), mix(c01, c11, f.y), f.z);
}

vec3 grade(uint f, Place pl, vec3 c) {
  vec4 c1 = vec4(c, 1.0);
  vec3 x = vec3(clamp(dot(pl.m0, c1), 0.0, 1.0), clamp(dot(pl.m1, c1), 0.0, 1.0),
                clamp(dot(pl.m2, c1), 0.0, 1.0));
  if (on(f, WHEELS) && pl.wheels != 0u) {
    for (uint ch = 0u; ch < 3u; ch++) {
      float s = x[ch] * pl.gain[ch] * (1.0 - pl.lift[ch]) + pl.lift[ch];
      if (pl.gamma[ch] != 0.0) s = pow(max(0.0, s), 1.0 / max(0.05, 1.0 + pl.gamma[ch]));
      x[ch] = clamp(s, 0.0, 1.0);
    }
  }
  if (on(f, CURVED) && pl.curved != 0u) {
    for (uint ch = 0u; ch < 3u; ch++) {
      uint base = ch * 1025u;
      float t = clamp(x[ch], 0.0, 1.0) * 1024.0;
      uint k = uint(t);
      if (k >= 1024u) {
        x[ch] = curve[base + 1024u];
      } else {
        x[ch] = curve[base + k] + (curve[base + k + 1u] - curve[base + k]) * (t - float(k));
      }
    }
  }
  if (on(f, LUTED) && pl.luted != 0u) x = x + (lut3(pl, x) - x) * pl.lutmix;
  return x;
}

// The layer at pixel (x, y), premultiplied and graded, before its mask;
// false where nothing of it lands. Its placements are xs[first] on.
bool placedAt(samplerBuffer pic, uint f, Place pl, uint first, uint x, uint y, out vec4 acc) {
  float fx = float(x) + 0.5;
  float fy = float(y) + 0.5;
  int pw = int(pl.picsize.x);
  int ph = int(pl.picsize.y);
  acc = vec4(0.0);
  // One placement needs no loop: a CPU-backed driver masks lanes through it.
  for (uint t = 0u; t < (on(f, MANY) ? pl.n : 1u); t++) {
    Xf xf = xs[first + t];
    // Read texel for texel from the whole picture, without round corners,
    // the picture coordinates would only test the crop, and a pixel that
    // finds no texel adds nothing.
    float u = 0.0, v = 0.0;
    if (on(f, FILTERED) || on(f, ROUND) || on(f, CROPPED)) {
      if (on(f, HOMO) && (!on(f, FLAT) || xf.homo != 0u)) {
        float q = xf.inv2.x * fx + xf.inv2.y * fy + xf.inv2.z;
        if (q <= 0.0) continue;
        u = (xf.inv0.x * fx + xf.inv0.y * fy + xf.inv0.z) / q;
        v = (xf.inv1.x * fx + xf.inv1.y * fy + xf.inv1.z) / q;
      } else {
        float dx = fx - xf.cx;
        float dy = fy - xf.cy;
        u = (dx * xf.cs - dy * xf.sn) / xf.w + 0.5;
        v = (dx * xf.sn + dy * xf.cs) / xf.h + 0.5;
      }
      if (on(f, TILE) && pl.tile != 0u) {
        u = mirror(u, pl.crop.x, pl.crop.z);
        v = mirror(v, pl.crop.y, pl.crop.w);
      }
      if (u < pl.crop.x || v < pl.crop.y || u > pl.crop.z || v > pl.crop.w) continue;
    }
    vec4 s = vec4(0.0);
    if (!on(f, FILTERED)) {
      // Upright, unscaled, at a whole-pixel offset: each pixel is one texel.
      int tx = int(x) - int(round(xf.cx - 0.5 * xf.w));
      int ty = int(y) - int(round(xf.cy - 0.5 * xf.h));
      if (tx >= 0 && ty >= 0 && tx < pw && ty < ph) s = texel(pic, f, pl, ty * pw + tx);
    } else {
      float px = u * float(pw) - 0.5;
      float py = v * float(ph) - 0.5;
      if (px < -1.0 || py < -1.0 || px > float(pw) || py > float(ph)) continue;
      int x0 = int(floor(px));
      int y0 = int(floor(py));
      float a = px - float(x0);
      float b = py - float(y0);
      for (int k = 0; k < 4; k++) {
        int tx = x0 + (k & 1);
        int ty = y0 + (k >> 1);
        float wt = ((k & 1) == 0 ? 1.0 - a : a) * ((k >> 1) == 0 ? 1.0 - b : b);
        if (tx < 0 || ty < 0 || tx >= pw || ty >= ph || wt == 0.0) continue;
        s += texel(pic, f, pl, ty * pw + tx) * wt;
      }
    }
    if (on(f, ROUND) && pl.rnd > 0.0) {
      float k = corner(pl, u, v, xf.w, xf.h);
      if (k < 1.0) s *= k;
    }
    acc += s;
  }
  if (acc.a <= 0.0) return false;
  // One placement is its own average.
  if (on(f, MANY)) acc *= 1.0 / float(pl.n);
  if (on(f, GRADED) && pl.graded != 0u) {
    float a = acc.a;
    acc = vec4(grade(f, pl, acc.rgb / a) * a, a);
  }
  return true;
}
