#version 450
#extension GL_GOOGLE_include_directive : require
// Lays one drawn layer onto the straight-colour canvas by blend mode and opacity,
// four pixels a work item (their twelve canvas floats are three whole vec4s).
// Reads go through texel views, writes through storage buffers of the same
// bytes: a CPU-backed driver stores lane by lane, so fewer, wider stores.
layout(local_size_x = 64) in;

layout(binding = 0) uniform samplerBuffer layer;
layout(std430, binding = 1) writeonly buffer Canvas { vec4 canvas[]; };
layout(std430, binding = 2) writeonly buffer Cover { vec4 cover[]; };

#include "blend.glsl"

layout(std140, binding = 3) uniform MixBlock { Mix mx; };
layout(binding = 4) uniform samplerBuffer canvasIn;
layout(binding = 5) uniform samplerBuffer coverIn;

// The features a pass may use (MixFeature); the rest compile out.
layout(constant_id = 0) const uint FEATURES = 0xffffffffu;
bool mixHas(uint f) { return (FEATURES & f) != 0u; }

// Pixel i of the canvas: back its straight colour, ab its coverage.
void lay(uint i, inout vec3 back, inout float ab) {
  if (i >= mx.w * mx.h) return;
  layOnto(FEATURES, mx, texelFetch(layer, int(i)), back, ab);
}

void main() {
  uint q = gl_GlobalInvocationID.x;
  if (q >= (mx.w * mx.h + 3u) / 4u) return;
  vec4 c0 = texelFetch(canvasIn, int(3u * q));
  vec4 c1 = texelFetch(canvasIn, int(3u * q + 1u));
  vec4 c2 = texelFetch(canvasIn, int(3u * q + 2u));
  // Laid plainly, nothing reads the coverage.
  vec4 ab = vec4(0.0);
  if ((mixHas(ONTO_UNDER) || mixHas(ONTO_COVERED)) && mx.covered == 1u)
    ab = texelFetch(coverIn, int(q));
  vec3 p0 = c0.xyz, p1 = vec3(c0.w, c1.xy), p2 = vec3(c1.zw, c2.x), p3 = c2.yzw;
  lay(4u * q, p0, ab.x);
  lay(4u * q + 1u, p1, ab.y);
  lay(4u * q + 2u, p2, ab.z);
  lay(4u * q + 3u, p3, ab.w);
  canvas[3u * q] = vec4(p0, p1.x);
  canvas[3u * q + 1u] = vec4(p1.yz, p2.xy);
  canvas[3u * q + 2u] = vec4(p2.z, p3);
  if (mixHas(ONTO_COVERED) && mx.covered == 1u && mx.under != 1u) cover[q] = ab;
}
