#version 450
#extension GL_GOOGLE_include_directive : require
#ifdef WIDE_STORES
#extension GL_ARB_gpu_shader_int64 : require
#endif
// A layer that needs no pass between its placing and its mixing, placed and
// laid onto the canvas at once: no layer buffer is written, read or cleared.
// Four canvas pixels a work item, as in the mix kernel; a row of work items
// holds the quads that row y of the box reaches, less those the row above
// reaches too (they are its own), so no quad is written twice.
layout(local_size_x = 64) in;

// The place kernel's features (PlaceFeature) in bits 0-13, the mix kernel's
// (MixFeature) from bit 14, and EMPTY: the canvas so far is empty, so it is
// not read, and the pass covers and writes it whole.
layout(constant_id = 0) const uint FEATURES = 0xffffffffu;
const uint EMPTY = 1u << 28;
bool has(uint f) { return (FEATURES & 0x3fffu & f) != 0u; }
bool mixHas(uint f) { return ((FEATURES >> 14) & 0x1fffu & f) != 0u; }

#include "placed.glsl"
#include "blend.glsl"

layout(binding = 0) uniform samplerBuffer pic;
layout(std140, binding = 2) uniform PlaceBlock { Place pl; };

// A CPU-backed driver stores lane by lane and word by word: built with
// WIDE_STORES, the kernel stores each vec4 as two 64-bit words of the same
// bits, half the words.
#ifdef WIDE_STORES
layout(std430, binding = 1) writeonly buffer Canvas { u64vec2 canvas[]; };
layout(std430, binding = 8) writeonly buffer Cover { u64vec2 cover[]; };
u64vec2 stored(vec4 v) {
  uvec4 b = floatBitsToUint(v);
  return u64vec2(packUint2x32(b.xy), packUint2x32(b.zw));
}
#else
layout(std430, binding = 1) writeonly buffer Canvas { vec4 canvas[]; };
layout(std430, binding = 8) writeonly buffer Cover { vec4 cover[]; };
vec4 stored(vec4 v) { return v; }
#endif
layout(binding = 7) uniform samplerBuffer canvasIn;
layout(std140, binding = 9) uniform MixBlock { Mix mx; };
layout(binding = 10) uniform samplerBuffer coverIn;

// Canvas pixel i, on row y of the box or one either side of it.
void lay(uint i, uint y, inout vec3 back, inout float ab) {
  uint W = mx.w;
  uint row = i < y * W ? y - 1u : (i >= (y + 1u) * W ? y + 1u : y);
  uint x = i - row * W;
  if (i >= W * mx.h || row < pl.rect.y || row >= pl.rect.w || x < pl.rect.x || x >= pl.rect.z)
    return;
  vec4 d;
  if (!placedAt(pic, FEATURES & 0x3fffu, pl, 0u, x, row, d)) return;
  if (has(MASKED) && pl.masked != 0u && mask[i] < 1.0) d *= mask[i];
  layOnto((FEATURES >> 14) & 0x1fffu, mx, d, back, ab);
}

void main() {
  bool empty = (FEATURES & EMPTY) != 0u;
  uvec4 box = empty ? uvec4(0u, 0u, mx.w, mx.h) : pl.rect;
  uint W = mx.w;
  uint y = box.y + gl_GlobalInvocationID.y;
  uint q = (y * W + box.x) / 4u + gl_GlobalInvocationID.x;
  if (y >= box.w || q > (y * W + box.z - 1u) / 4u) return;
  if (y > box.y && q <= ((y - 1u) * W + box.z - 1u) / 4u) return;
  vec4 c0 = vec4(0.0), c1 = vec4(0.0), c2 = vec4(0.0), ab = vec4(0.0);
  if (!empty) {
    c0 = texelFetch(canvasIn, int(3u * q));
    c1 = texelFetch(canvasIn, int(3u * q + 1u));
    c2 = texelFetch(canvasIn, int(3u * q + 2u));
    // Laid plainly, nothing reads the coverage.
    if ((mixHas(ONTO_UNDER) || mixHas(ONTO_COVERED)) && mx.covered == 1u)
      ab = texelFetch(coverIn, int(q));
  }
  vec3 p0 = c0.xyz, p1 = vec3(c0.w, c1.xy), p2 = vec3(c1.zw, c2.x), p3 = c2.yzw;
  lay(4u * q, y, p0, ab.x);
  lay(4u * q + 1u, y, p1, ab.y);
  lay(4u * q + 2u, y, p2, ab.z);
  lay(4u * q + 3u, y, p3, ab.w);
  canvas[3u * q] = stored(vec4(p0, p1.x));
  canvas[3u * q + 1u] = stored(vec4(p1.yz, p2.xy));
  canvas[3u * q + 2u] = stored(vec4(p2.z, p3));
  if (mixHas(ONTO_COVERED) && mx.covered == 1u && mx.under != 1u) cover[q] = stored(ab);
}
