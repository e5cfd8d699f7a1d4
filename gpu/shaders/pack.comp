#version 450
// The float canvas as 8- or 16-bit packed words, a few pixels per work item.
layout(local_size_x = 256) in;

layout(std430, binding = 0) readonly buffer Pcanvas { float pcanvas[]; };
layout(std430, binding = 1) readonly buffer Pcover { float pcover[]; };
layout(std430, binding = 2) buffer Packed { uint packed[]; };
layout(std140, binding = 3) uniform Pk {
  uint n;
  uint kind;
  uint groups;
  uint _p;
} pk;

uint u8of(float v) { return uint(clamp(v * 255.0 + 0.5, 0.0, 255.0)); }
uint u16of(float v) { return uint(clamp(v * 65535.0 + 0.5, 0.0, 65535.0)); }
float chan(uint t) { return t < 3u * pk.n ? pcanvas[t] : 0.0; }

void main() {
  uint g = gl_GlobalInvocationID.y * (gl_NumWorkGroups.x * 256u) + gl_GlobalInvocationID.x;
  if (g >= pk.groups) return;
  if (pk.kind == 0u) {
    for (uint w = 0u; w < 3u; w++) {
      uint word = 0u;
      for (uint k = 0u; k < 4u; k++) word |= u8of(chan(12u * g + 4u * w + k)) << (8u * k);
      packed[3u * g + w] = word;
    }
  } else if (pk.kind == 1u) {
    for (uint w = 0u; w < 3u; w++) {
      packed[3u * g + w] = u16of(chan(6u * g + 2u * w)) | (u16of(chan(6u * g + 2u * w + 1u)) << 16);
    }
  } else {
    float a = pcover[g];
    vec3 c = a > 0.0 ? vec3(chan(3u * g), chan(3u * g + 1u), chan(3u * g + 2u)) : vec3(0.0);
    packed[2u * g] = u16of(c.r) | (u16of(c.g) << 16);
    packed[2u * g + 1u] = u16of(c.b) | (u16of(a) << 16);
  }
}
