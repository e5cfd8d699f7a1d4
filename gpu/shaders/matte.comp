#version 450
// Makes a matte plane from a source picture, or multiplies a layer by it.
layout(local_size_x = 16, local_size_y = 16) in;

layout(std430, binding = 0) buffer Lay { vec4 lay[]; };
layout(std430, binding = 1) buffer Plane { float plane[]; };
layout(std140, binding = 2) uniform Matte {
  uint w;
  uint h;
  uint kind;
  uint luma;
  uint inv;
  float alpha;
  uint _a;
  uint _b;
} mt;

void main() {
  uint x = gl_GlobalInvocationID.x;
  uint y = gl_GlobalInvocationID.y;
  if (x >= mt.w || y >= mt.h) return;
  uint i = y * mt.w + x;
  vec4 p = lay[i];
  if (mt.kind == 0u) {
    float v = mt.luma == 1u ? 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b : p.a;
    v = v * mt.alpha;
    if (mt.inv == 1u) v = 1.0 - v;
    plane[i] = v;
  } else {
    float v = plane[i];
    if (v < 1.0) lay[i] = p * v;
  }
}
