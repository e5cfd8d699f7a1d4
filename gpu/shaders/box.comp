#version 450
// One pass of a box blur along rows (dir 0) or columns: the mean of 2r + 1
// pixels, edge pixels repeating outward.
layout(local_size_x = 16, local_size_y = 16) in;

layout(std430, binding = 0) readonly buffer Src { vec4 src[]; };
layout(std430, binding = 1) writeonly buffer Dst { vec4 dst[]; };
layout(std140, binding = 2) uniform Box {
  uint w;
  uint h;
  int r;
  uint dir;
} bx;

void main() {
  uint x = gl_GlobalInvocationID.x;
  uint y = gl_GlobalInvocationID.y;
  if (x >= bx.w || y >= bx.h) return;
  vec4 sum = vec4(0.0);
  for (int i = -bx.r; i <= bx.r; ++i) {
    if (bx.dir == 0u) {
      uint sx = uint(clamp(int(x) + i, 0, int(bx.w) - 1));
      sum += src[y * bx.w + sx];
    } else {
      uint sy = uint(clamp(int(y) + i, 0, int(bx.h) - 1));
      sum += src[sy * bx.w + x];
    }
  }
  dst[y * bx.w + x] = sum * (1.0 / float(2 * bx.r + 1));
}
