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

// Where a pixel's chroma lies between two samples along one side: the
// first sample, the second and the weight of the second.
struct Span {
  uint a;
  uint b;
  float f;
};

Span spanOf(float c, uint samples) {
  c = clamp(c, 0.0, float(samples - 1u));
  Span s;
  s.a = uint(c);
  s.b = min(s.a + 1u, samples - 1u);
  s.f = c - float(s.a);
  return s;
}

Span across(uint x, uint samples) { return spanOf(float(x) / float(1u << yv.sx), samples); }

Span down(uint y, uint samples) {
  return spanOf(yv.sy == 0u ? float(y) : (float(y) - 0.5) / 2.0, samples);
}

// The conversion's constants, worked out once for an invocation's pixels:
// multiplying by reciprocals spares the divisions.
struct Scale {
  float yo;   // the luma of black
  float yk;   // luma to 0..1
  float co;   // neutral chroma
  float ck;   // chroma to -0.5..0.5
  float ak;   // alpha to 0..1
  float gk;   // 1 / the green weight
};

Scale scaleOf() {
  float s = float(1u << yv.depth) / 256.0;
  float top = float(1u << yv.depth) - 1.0;
  Scale k;
  k.co = 128.0 * s;
  k.ak = 1.0 / top;
  if (yv.full != 0u) {
    k.yo = 0.0;
    k.yk = 1.0 / top;
    k.ck = 1.0 / top;
  } else {
    k.yo = 16.0 * s;
    k.yk = 1.0 / (219.0 * s);
    k.ck = 1.0 / (224.0 * s);
  }
  k.gk = 1.0 / (1.0 - yv.kr - yv.kb);
  return k;
}

vec4 pixel(Scale k, uint x, uint y, float u, float v) {
  float Y = (sample_at(0u, x, y, 0u) - k.yo) * k.yk;
  float cb = (u - k.co) * k.ck;
  float cr = (v - k.co) * k.ck;
  float r = Y + 2.0 * (1.0 - yv.kr) * cr;
  float b = Y + 2.0 * (1.0 - yv.kb) * cb;
  float g = (Y - yv.kr * r - yv.kb * b) * k.gk;
  float a = yv.alpha != 0u ? sample_at(3u, x, y, 0u) * k.ak : 1.0;
  return vec4(clamp(r, 0.0, 1.0) * a, clamp(g, 0.0, 1.0) * a, clamp(b, 0.0, 1.0) * a, a);
}

// Each invocation makes a 2×2 block of pixels, whose chroma (at most
// halved each way) lies within two columns and three rows of samples, read
// once for the four pixels. A weight of 0 takes the first sample alone, so
// where the two pixels of a side have samples of their own (chroma not
// halved there), the second pixel is the first's second sample at weight 1.
void main() {
  uint bx = 2u * gl_GlobalInvocationID.x;
  uint by = 2u * gl_GlobalInvocationID.y;
  if (bx >= yv.w || by >= yv.h) return;
  uint cw = (yv.w + (1u << yv.sx) - 1u) >> yv.sx;
  uint ch = (yv.h + (1u << yv.sy) - 1u) >> yv.sy;
  Span x0 = across(bx, cw), x1 = across(bx + 1u, cw);
  Span y0 = down(by, ch), y1 = down(by + 1u, ch);
  uint ca = x0.a, cb = x1.a;
  float wx[2] = float[2](x0.f, 1.0);
  if (yv.sx != 0u) {
    cb = x0.b;
    wx[1] = x1.f;
  }
  // Row 0 lies between rows a and b (at weight 0 when b is not its own),
  // row 1 between b and c.
  uint rows[3] = uint[3](y0.a, y1.a, y1.b);
  float plane[2][2][3];  // [u or v][pixel column][row a, b, c]
  for (uint c = 0u; c < 2u; ++c) {
    for (uint r = 0u; r < 3u; ++r) {
      // Rows that are not halved need no third.
      if (r == 2u && yv.sy == 0u) {
        plane[c][0][2] = plane[c][0][1];
        plane[c][1][2] = plane[c][1][1];
        continue;
      }
      float sa = sample_at(1u, ca, rows[r], c);
      float sb = sample_at(1u, cb, rows[r], c);
      plane[c][0][r] = mix(sa, sb, wx[0]);
      plane[c][1][r] = mix(sa, sb, wx[1]);
    }
  }
  Scale k = scaleOf();
  for (uint j = 0u; j < 2u; ++j) {
    uint y = by + j;
    if (y >= yv.h) break;
    float fy = j == 0u ? y0.f : y1.f;
    for (uint i = 0u; i < 2u; ++i) {
      uint x = bx + i;
      if (x >= yv.w) break;
      float u = mix(plane[0][i][j], plane[0][i][j + 1u], fy);
      float v = mix(plane[1][i][j], plane[1][i][j + 1u], fy);
      ypic[y * yv.w + x] = pixel(k, x, y, u, v);
    }
  }
}
