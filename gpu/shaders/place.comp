#version 450
#extension GL_GOOGLE_include_directive : require
// Draws a picture (float, or 8-bit straight RGBA) into the layer buffer
// through up to 32 placements, over what lies below, then its mask.
layout(local_size_x = 16, local_size_y = 16) in;

// The features a pass may use (PlaceFeature); the rest compile out.
layout(constant_id = 0) const uint FEATURES = 0xffffffffu;
bool has(uint f) { return (FEATURES & f) != 0u; }

#include "placed.glsl"

layout(binding = 0) uniform samplerBuffer pic;
layout(std140, binding = 2) uniform PlaceBlock { Place pl; };

layout(std430, binding = 1) writeonly buffer Lay { vec4 lay[]; };
// The layer buffer again, to read what lies below.
layout(binding = 7) uniform samplerBuffer layIn;

void main() {
  uint x = pl.rect.x + gl_GlobalInvocationID.x;
  uint y = pl.rect.y + gl_GlobalInvocationID.y;
  if (x >= pl.rect.z || y >= pl.rect.w) return;
  uint o = y * pl.size.x + x;
  vec4 acc;
  if (!placedAt(pic, FEATURES, pl, 0u, x, y, acc)) {
    // Without what lies below, that is zero, and the whole rectangle is written.
    if (!has(BELOW)) {
      lay[o] = vec4(0.0);
      return;
    }
    if (has(MASKED) && pl.maskall != 0u && pl.masked != 0u && mask[o] < 1.0)
      lay[o] = texelFetch(layIn, int(o)) * mask[o];
    return;
  }
  vec4 d = has(BELOW) ? acc + texelFetch(layIn, int(o)) * (1.0 - acc.a) : acc;
  if (has(MASKED) && pl.masked != 0u && mask[o] < 1.0) d *= mask[o];
  lay[o] = d;
}
