#version 450
#ifdef WIDE_STORES
#extension GL_ARB_gpu_shader_int64 : require
#endif
// Raw YUV planes into premultiplied pixels of 16-bit channels (each / 65535:
// within a 10^-5 of the floats, at half their bytes to write and read), or
// of floats on a device that reads no such texels; chroma is interpolated
// here. With CANVAS an opaque picture of the frame's size, a multiple of 4
// wide, is the empty canvas itself: written there as its straight RGB
// floats, with no picture to write and read again in between.
layout(local_size_x = 16, local_size_y = 16) in;

// The form's fields, fixed for the pass (YuvFeature): the software adapter
// compiles out what other forms take.
layout(constant_id = 0) const uint FEATURES = 0u;
const uint WIDE = 1u, HIGH = 2u, SX = 4u, SY = 8u, SEMI = 16u, ALPHA = 32u, UNORM = 64u,
           ALIGNED = 128u, CANVAS = 256u;
bool has(uint f) { return (FEATURES & f) != 0u; }

// Read as texels of four words: the software adapter fetches a texel for a
// row of invocations at once, where it reads a storage buffer one lane at a
// time, and a wide texel lane by lane without the gather of a narrow one.
layout(binding = 0) uniform usamplerBuffer yraw;
// A CPU-backed driver stores lane by lane and word by word: built with
// WIDE_STORES, the kernel stores 64-bit words, half the words.
#ifdef WIDE_STORES
layout(std430, binding = 1) writeonly buffer Ypic { uint64_t ypic[]; };
#else
layout(std430, binding = 1) writeonly buffer Ypic { uvec2 ypic[]; };
#endif
// Its fields bytes to unorm are read as the features.
layout(std140, binding = 2) uniform Yv {
  uint w;
  uint h;
  uint bytes;
  uint depth;
  uint high;
  uint sx;
  uint sy;
  uint semi;
  uint alpha;
  uint full;
  uint unorm;
  uint _b;
  float kr;
  float kb;
  float _c;
  float _d;
  uvec4 off;
  uvec4 stride;
} yv;

uint nBytes() { return has(WIDE) ? 2u : 1u; }
uint sx() { return has(SX) ? 1u : 0u; }
uint sy() { return has(SY) ? 1u : 0u; }

// Word i (0-7) of two texels.
uint pick(uvec4 a, uvec4 b, uint i) {
  uvec4 q = i < 4u ? a : b;
  uint j = i & 3u;
  return j == 0u ? q.x : (j == 1u ? q.y : (j == 2u ? q.z : q.w));
}

// The word of the bytes from a's byte s / 8 on, running on into b.
uint funnel(uint a, uint b, uint s) { return s == 0u ? a : (a >> s) | (b << (32u - s)); }

// The n words (1, 2 or 4; the rest 0) from byte k on, whatever k's
// alignment: from one texel of four words, or two where they run on past
// it; a texel past the picture reads as 0.
uvec4 wordsAt(uint k, uint n) {
  int t = int(k / 16u);
  uint q = (k % 16u) / 4u;
  // Every sample row starting at a whole word, every run of samples read does.
  uint s = has(ALIGNED) ? 0u : 8u * (k % 4u);
  uvec4 a = texelFetch(yraw, t), b = uvec4(0u);
  if (q + n > 4u || (s != 0u && q + n == 4u)) b = texelFetch(yraw, t + 1);
  uint w0 = pick(a, b, q), w1 = pick(a, b, q + 1u), w2 = 0u, w3 = 0u, w4 = 0u;
  if (n == 4u) {
    w2 = pick(a, b, q + 2u);
    w3 = pick(a, b, q + 3u);
    w4 = pick(a, b, q + 4u);
  } else if (n == 2u) {
    w2 = pick(a, b, q + 2u);
  }
  return uvec4(funnel(w0, w1, s), funnel(w1, w2, s), funnel(w2, w3, s), funnel(w3, w4, s));
}

vec4 valued(uvec4 v) {
  if (has(HIGH)) v = v >> (16u - yv.depth);
  return vec4(v);
}

// Four samples of a plane in a row, from byte k on.
vec4 fourAt(uint k) {
  uvec4 w = wordsAt(k, nBytes());
  if (nBytes() == 1u) return valued(uvec4(w.x, w.x >> 8u, w.x >> 16u, w.x >> 24u) & 255u);
  return valued(uvec4(w.x, w.x >> 16u, w.y, w.y >> 16u) & 65535u);
}

// Four samples, those past the last column the last one's: c is the first's column.
vec4 edged(vec4 s, uint c, uint cw) {
  if (c + 1u >= cw) s.y = s.x;
  if (c + 2u >= cw) s.z = s.y;
  if (c + 3u >= cw) s.w = s.z;
  return s;
}

// Four U and four V samples of chroma row y from column c on.
void fourChroma(uint c, uint y, out vec4 u, out vec4 v) {
  if (has(SEMI)) {
    uvec4 w = wordsAt(yv.off[1] + y * yv.stride[1] + c * 2u * nBytes(), 2u * nBytes());
    if (nBytes() == 1u) {
      u = valued(uvec4(w.x, w.x >> 16u, w.y, w.y >> 16u) & 255u);
      v = valued(uvec4(w.x >> 8u, w.x >> 24u, w.y >> 8u, w.y >> 24u) & 255u);
    } else {
      u = valued(w & 65535u);
      v = valued(w >> 16u);
    }
  } else {
    u = fourAt(yv.off[1] + y * yv.stride[1] + c * nBytes());
    v = fourAt(yv.off[2] + y * yv.stride[2] + c * nBytes());
  }
}

// The chroma of the block's eight columns in one sample row, for columns
// 0-3 and 4-7.
struct Chroma {
  vec4 u0;
  vec4 u1;
  vec4 v0;
  vec4 v1;
};

// Halved, the odd columns lie halfway between two of the five samples from
// column c on; else each column has its own of the eight.
Chroma chromaAt(uint c, uint y, uint cw) {
  vec4 ua, va, ub, vb;
  fourChroma(c, y, ua, va);
  fourChroma(c + 4u, y, ub, vb);
  ua = edged(ua, c, cw);
  va = edged(va, c, cw);
  if (c + 4u >= cw) {
    ub.x = ua.w;
    vb.x = va.w;
  }
  ub = edged(ub, c + 4u, cw);
  vb = edged(vb, c + 4u, cw);
  Chroma o;
  if (sx() == 0u) {
    o.u0 = ua;
    o.u1 = ub;
    o.v0 = va;
    o.v1 = vb;
    return o;
  }
  o.u0 = vec4(ua.x, mix(ua.x, ua.y, 0.5), ua.y, mix(ua.y, ua.z, 0.5));
  o.u1 = vec4(ua.z, mix(ua.z, ua.w, 0.5), ua.w, mix(ua.w, ub.x, 0.5));
  o.v0 = vec4(va.x, mix(va.x, va.y, 0.5), va.y, mix(va.y, va.z, 0.5));
  o.v1 = vec4(va.z, mix(va.z, va.w, 0.5), va.w, mix(va.w, vb.x, 0.5));
  return o;
}

// Where a pixel's chroma lies between two sample rows: the first, the
// second and the weight of the second.
struct Span {
  uint a;
  uint b;
  float f;
};

Span down(uint y, uint samples) {
  float c = sy() == 0u ? float(y) : (float(y) - 0.5) / 2.0;
  c = clamp(c, 0.0, float(samples - 1u));
  Span s;
  s.a = uint(c);
  s.b = min(s.a + 1u, samples - 1u);
  s.f = c - float(s.a);
  return s;
}

// The conversion's constants, worked out once for an invocation's pixels:
// multiplying by reciprocals spares the divisions.
struct Scale {
  float yo;   // the luma of black
  float yk;   // luma to 0..1
  float co;   // neutral chroma
  float ck;   // chroma to -0.5..0.5
  float ak;   // alpha to 0..1
  float gk;   // 1 / the green weight
};

Scale scaleOf() {
  float s = float(1u << yv.depth) / 256.0;
  float top = float(1u << yv.depth) - 1.0;
  Scale k;
  k.co = 128.0 * s;
  k.ak = 1.0 / top;
  if (yv.full != 0u) {
    k.yo = 0.0;
    k.yk = 1.0 / top;
    k.ck = 1.0 / top;
  } else {
    k.yo = 16.0 * s;
    k.yk = 1.0 / (219.0 * s);
    k.ck = 1.0 / (224.0 * s);
  }
  k.gk = 1.0 / (1.0 - yv.kr - yv.kb);
  return k;
}

// Pixel i, in 16-bit channels at i or in floats at 2i and 2i + 1.
void put(uint i, vec4 v) {
#ifdef WIDE_STORES
  if (has(UNORM)) {
    ypic[i] = packUint2x32(uvec2(packUnorm2x16(v.xy), packUnorm2x16(v.zw)));
  } else {
    uvec4 b = floatBitsToUint(v);
    ypic[2u * i] = packUint2x32(b.xy);
    ypic[2u * i + 1u] = packUint2x32(b.zw);
  }
#else
  if (has(UNORM)) {
    ypic[i] = uvec2(packUnorm2x16(v.xy), packUnorm2x16(v.zw));
  } else {
    uvec4 b = floatBitsToUint(v);
    ypic[2u * i] = b.xy;
    ypic[2u * i + 1u] = b.zw;
  }
#endif
}

// Four pixels of row y from column x on, as many as the row holds.
void putRow(Scale k, uint x, uint y, vec4 u, vec4 v) {
  uint at = y * yv.w + x;
  vec4 Y = (fourAt(yv.off[0] + y * yv.stride[0] + x * nBytes()) - k.yo) * k.yk;
  vec4 cb = (u - k.co) * k.ck;
  vec4 cr = (v - k.co) * k.ck;
  vec4 r = Y + 2.0 * (1.0 - yv.kr) * cr;
  vec4 b = Y + 2.0 * (1.0 - yv.kb) * cb;
  vec4 g = (Y - yv.kr * r - yv.kb * b) * k.gk;
  vec4 a = vec4(1.0);
  if (has(ALPHA)) a = fourAt(yv.off[3] + y * yv.stride[3] + x * nBytes()) * k.ak;
  r = clamp(r, 0.0, 1.0) * a;
  g = clamp(g, 0.0, 1.0) * a;
  b = clamp(b, 0.0, 1.0) * a;
  if (has(CANVAS)) {
    // Three floats a pixel: the four pixels' twelve are three whole vec4s.
    uint q = 3u * (at / 4u);
    put(q, vec4(r.x, g.x, b.x, r.y));
    put(q + 1u, vec4(g.y, b.y, r.z, g.z));
    put(q + 2u, vec4(b.z, r.w, g.w, b.w));
    return;
  }
  put(at, vec4(r.x, g.x, b.x, a.x));
  if (x + 1u < yv.w) put(at + 1u, vec4(r.y, g.y, b.y, a.y));
  if (x + 2u < yv.w) put(at + 2u, vec4(r.z, g.z, b.z, a.z));
  if (x + 3u < yv.w) put(at + 3u, vec4(r.w, g.w, b.w, a.w));
}

// Each invocation makes a block of 8×2 pixels: each of its rows of samples
// is read as whole words once. Its chroma (at most halved each way) lies
// within eight columns and three rows of samples: row 0 between rows a and
// b (at weight 0 when b is not its own), row 1 between b and c.
void main() {
  uint bx = 8u * gl_GlobalInvocationID.x;
  uint by = 2u * gl_GlobalInvocationID.y;
  if (bx >= yv.w || by >= yv.h) return;
  uint cw = (yv.w + (1u << sx()) - 1u) >> sx();
  uint ch = (yv.h + (1u << sy()) - 1u) >> sy();
  uint c = bx >> sx();
  Span y0 = down(by, ch), y1 = down(by + 1u, ch);
  Chroma a = chromaAt(c, y0.a, cw), b = chromaAt(c, y1.a, cw);
  // Rows that are not halved need no third.
  Chroma e = b;
  if (sy() != 0u) e = chromaAt(c, y1.b, cw);
  Scale k = scaleOf();
  bool right = bx + 4u < yv.w;
  putRow(k, bx, by, mix(a.u0, b.u0, y0.f), mix(a.v0, b.v0, y0.f));
  if (right) putRow(k, bx + 4u, by, mix(a.u1, b.u1, y0.f), mix(a.v1, b.v1, y0.f));
  if (by + 1u < yv.h) {
    putRow(k, bx, by + 1u, mix(b.u0, e.u0, y1.f), mix(b.v0, e.v0, y1.f));
    if (right) putRow(k, bx + 4u, by + 1u, mix(b.u1, e.u1, y1.f), mix(b.v1, e.v1, y1.f));
  }
}
