#version 450
// The canvas drawn so far as a premultiplied picture whose alpha is its coverage.
layout(local_size_x = 16, local_size_y = 16) in;

layout(std430, binding = 0) readonly buffer Canvas { float canvas[]; };
layout(std430, binding = 1) readonly buffer Cover { float cover[]; };
layout(std430, binding = 2) buffer Upic { vec4 upic[]; };
layout(std140, binding = 3) uniform Under {
  uint w;
  uint h;
  uint covered;
  uint _p;
} un;

void main() {
  uint x = gl_GlobalInvocationID.x;
  uint y = gl_GlobalInvocationID.y;
  if (x >= un.w || y >= un.h) return;
  uint i = y * un.w + x;
  float a = un.covered != 0u ? cover[i] : 1.0;
  upic[i] = vec4(canvas[3u * i] * a, canvas[3u * i + 1u] * a, canvas[3u * i + 2u] * a, a);
}
