#version 450
// Packed 8- or 16-bit RGBA bytes into premultiplied float pixels.
layout(local_size_x = 16, local_size_y = 16) in;

layout(std430, binding = 0) readonly buffer Raw { uint raw[]; };
layout(std430, binding = 1) buffer Upic { vec4 upic[]; };
layout(std140, binding = 2) uniform Unpack {
  uint w;
  uint h;
  uint fmt;
  uint _p;
} un;

void main() {
  uint x = gl_GlobalInvocationID.x;
  uint y = gl_GlobalInvocationID.y;
  if (x >= un.w || y >= un.h) return;
  uint i = y * un.w + x;
  if (un.fmt == 0u) {
    uint v = raw[i];
    float a = float(v >> 24) / 255.0;
    upic[i] = vec4(float(v & 255u) / 255.0 * a, float((v >> 8) & 255u) / 255.0 * a,
                   float((v >> 16) & 255u) / 255.0 * a, a);
  } else {
    uint lo = raw[2u * i];
    uint hi = raw[2u * i + 1u];
    float k = 1.0 / 65535.0;
    float a = float(hi >> 16) * k;
    upic[i] = vec4(float(lo & 65535u) * k * a, float(lo >> 16) * k * a,
                   float(hi & 65535u) * k * a, a);
  }
}
