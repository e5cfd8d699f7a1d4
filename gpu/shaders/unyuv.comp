#version 450
// Raw YUV planes into premultiplied float pixels; chroma is interpolated here.
layout(local_size_x = 16, local_size_y = 16) in;

layout(std430, binding = 0) readonly buffer Yraw { uint yraw[]; };
layout(std430, binding = 1) buffer Ypic { vec4 ypic[]; };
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
  uint _a;
  uint _b;
  float kr;
  float kb;
  float _c;
  float _d;
  uvec4 off;
  uvec4 stride;
} yv;

// The sample whose first byte is byte k of the picture.
float at(uint k) {
  uint word = yraw[k / 4u];
  uint v;
  if (yv.bytes == 1u) {
    v = (word >> (8u * (k % 4u))) & 255u;
  } else {
    v = (word >> (8u * (k & 2u))) & 65535u;
  }
  if (yv.high != 0u) v = v >> (16u - yv.depth);
  return float(v);
}

float sample_at(uint p, uint x, uint y, uint c) {
  if (yv.semi != 0u && p == 1u) {
    return at(yv.off[1] + y * yv.stride[1] + (2u * x + c) * yv.bytes);
  }
  if (p == 1u && c == 1u) p = 2u;
  return at(yv.off[p] + y * yv.stride[p] + x * yv.bytes);
}

float chroma(uint x, uint y, uint c) {
  uint cw = (yv.w + (1u << yv.sx) - 1u) >> yv.sx;
  uint ch = (yv.h + (1u << yv.sy) - 1u) >> yv.sy;
  float cx = float(x) / float(1u << yv.sx);
  float cy = yv.sy == 0u ? float(y) : (float(y) - 0.5) / 2.0;
  cx = clamp(cx, 0.0, float(cw - 1u));
  cy = clamp(cy, 0.0, float(ch - 1u));
  uint x0 = uint(cx);
  uint y0 = uint(cy);
  uint x1 = min(x0 + 1u, cw - 1u);
  uint y1 = min(y0 + 1u, ch - 1u);
  float fx = cx - float(x0);
  float fy = cy - float(y0);
  float top = mix(sample_at(1u, x0, y0, c), sample_at(1u, x1, y0, c), fx);
  float bottom = mix(sample_at(1u, x0, y1, c), sample_at(1u, x1, y1, c), fx);
  return mix(top, bottom, fy);
}

void main() {
  uint x = gl_GlobalInvocationID.x;
  uint y = gl_GlobalInvocationID.y;
  if (x >= yv.w || y >= yv.h) return;
  float s = float(1u << yv.depth) / 256.0;
  float top = float(1u << yv.depth) - 1.0;
  float l = sample_at(0u, x, y, 0u);
  float u = chroma(x, y, 0u);
  float v = chroma(x, y, 1u);
  float Y, cb, cr;
  if (yv.full != 0u) {
    Y = l / top;
    cb = (u - 128.0 * s) / top;
    cr = (v - 128.0 * s) / top;
  } else {
    Y = (l - 16.0 * s) / (219.0 * s);
    cb = (u - 128.0 * s) / (224.0 * s);
    cr = (v - 128.0 * s) / (224.0 * s);
  }
  float kg = 1.0 - yv.kr - yv.kb;
  float r = Y + 2.0 * (1.0 - yv.kr) * cr;
  float b = Y + 2.0 * (1.0 - yv.kb) * cb;
  float g = (Y - yv.kr * r - yv.kb * b) / kg;
  float a = yv.alpha != 0u ? sample_at(3u, x, y, 0u) / top : 1.0;
  ypic[y * yv.w + x] = vec4(clamp(r, 0.0, 1.0) * a, clamp(g, 0.0, 1.0) * a, clamp(b, 0.0, 1.0) * a, a);
}
