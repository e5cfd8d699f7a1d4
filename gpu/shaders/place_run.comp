#version 450
#extension GL_GOOGLE_include_directive : require
#ifdef WIDE_STORES
#extension GL_ARB_gpu_shader_int64 : require
#endif
// A run of up to four layers that each need no pass between their placing
// and their mixing, placed and laid onto the canvas in turn over one box of
// it, the canvas read and written once. A CPU-backed driver runs every
// branch for every lane, so the box is one the same layers reach all of
// (RunRegions); each layer still tests its own rectangle pixel by pixel.
// Rows of whole quads of four pixels: the canvas is a multiple of 4 wide.
layout(local_size_x = 16, local_size_y = 4) in;

// Each slot's features, as place_mix's: the place kernel's in bits 0-13,
// the mix kernel's from bit 14, and in slot 0's EMPTY (the canvas so far is
// empty: not read). A slot of no features holds no layer; they come last.
// Four at most: each pixel of a quad has its own copy of every slot's code,
// whose build on a CPU-backed driver grows faster than its length.
layout(constant_id = 0) const uint F0 = 0u;
layout(constant_id = 1) const uint F1 = 0u;
layout(constant_id = 2) const uint F2 = 0u;
layout(constant_id = 3) const uint F3 = 0u;
const uint EMPTY = 1u << 28;

#include "placed.glsl"
#include "blend.glsl"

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

// A slot's layer: its blocks, and where its placements begin in xs.
struct Slot {
  Place pl;
  Mix mx;
  uvec4 first;
};
layout(std140, binding = 2) uniform Run {
  Slot slots[4];
  uvec4 box;  // x0 and x1 multiples of 4
  uint w;
  uint h;
  uint covered;
  uint _p;
} run;

layout(binding = 0) uniform samplerBuffer pic0;
layout(binding = 7) uniform samplerBuffer canvasIn;
layout(binding = 9) uniform samplerBuffer coverIn;
layout(binding = 10) uniform samplerBuffer pic1;
layout(binding = 11) uniform samplerBuffer pic2;
layout(binding = 12) uniform samplerBuffer pic3;

uint placeOf(uint f) { return f & 0x3fffu; }
uint mixOf(uint f) { return (f >> 14) & 0x1fffu; }

// Slot k's layer at canvas pixel i, (x, y), onto back and ab.
void lay(samplerBuffer pic, uint f, uint k, uint i, uint x, uint y, inout vec3 back,
         inout float ab) {
  if (f == 0u) return;
  uvec4 r = run.slots[k].pl.rect;
  if (y < r.y || y >= r.w || x < r.x || x >= r.z) return;
  vec4 d;
  if (!placedAt(pic, placeOf(f), run.slots[k].pl, run.slots[k].first.x, x, y, d)) return;
  if (on(placeOf(f), MASKED) && run.slots[k].pl.masked != 0u && mask[i] < 1.0) d *= mask[i];
  layOnto(mixOf(f), run.slots[k].mx, d, back, ab);
}

void layAll(uint i, uint x, uint y, inout vec3 back, inout float ab) {
  lay(pic0, F0, 0u, i, x, y, back, ab);
  lay(pic1, F1, 1u, i, x, y, back, ab);
  lay(pic2, F2, 2u, i, x, y, back, ab);
  lay(pic3, F3, 3u, i, x, y, back, ab);
}

// Whether some slot's mix reads (or, with `writes`, keeps) the coverage.
bool covers(uint f, uint k, bool writes) {
  if (f == 0u || run.covered != 1u) return false;
  if (writes) return mixOn(mixOf(f), ONTO_COVERED) && run.slots[k].mx.under != 1u;
  return mixOn(mixOf(f), ONTO_UNDER) || mixOn(mixOf(f), ONTO_COVERED);
}
bool anyCovers(bool writes) {
  return covers(F0, 0u, writes) || covers(F1, 1u, writes) || covers(F2, 2u, writes) ||
         covers(F3, 3u, writes);
}

void main() {
  uint qx = run.box.x / 4u + gl_GlobalInvocationID.x;
  uint y = run.box.y + gl_GlobalInvocationID.y;
  if (qx >= run.box.z / 4u || y >= run.box.w) return;
  uint q = y * (run.w / 4u) + qx;
  vec4 c0 = vec4(0.0), c1 = vec4(0.0), c2 = vec4(0.0), ab = vec4(0.0);
  if ((F0 & EMPTY) == 0u) {
    c0 = texelFetch(canvasIn, int(3u * q));
    c1 = texelFetch(canvasIn, int(3u * q + 1u));
    c2 = texelFetch(canvasIn, int(3u * q + 2u));
    if (anyCovers(false)) ab = texelFetch(coverIn, int(q));
  }
  vec3 p0 = c0.xyz, p1 = vec3(c0.w, c1.xy), p2 = vec3(c1.zw, c2.x), p3 = c2.yzw;
  layAll(4u * q, 4u * qx, y, p0, ab.x);
  layAll(4u * q + 1u, 4u * qx + 1u, y, p1, ab.y);
  layAll(4u * q + 2u, 4u * qx + 2u, y, p2, ab.z);
  layAll(4u * q + 3u, 4u * qx + 3u, y, p3, ab.w);
  canvas[3u * q] = stored(vec4(p0, p1.x));
  canvas[3u * q + 1u] = stored(vec4(p1.yz, p2.xy));
  canvas[3u * q + 2u] = stored(vec4(p2.z, p3));
  if (anyCovers(true)) cover[q] = stored(ab);
}
