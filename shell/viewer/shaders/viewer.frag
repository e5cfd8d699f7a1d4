#version 450
// Fits the frame into the target whole, centred, its aspect kept, black
// around it; bilinear between frame pixels, the edges repeated.
// Set when the target is the frame's own size: each pixel is its frame
// pixel, and the fitting is left out of the pipeline altogether.
layout(constant_id = 0) const bool exact = false;
// The frame as 32-bit words, fetched as texels of a buffer.
layout(set = 0, binding = 0) uniform usamplerBuffer px;
layout(std140, set = 0, binding = 1) uniform Place {
  uint sw, sh;  // frame size
  float dw, dh; // target size
  uint pq;      // 1: the samples are PQ code values
};
layout(location = 0) out vec4 colour;

// A pixel's three samples lie in two words, whichever half they start at.
vec3 sample_at(uint x, uint y) {
  const uint k = 3u * (y * sw + x);
  const uint a = texelFetch(px, int(k >> 1)).r, b = texelFetch(px, int(k >> 1) + 1).r;
  const uvec3 s = (k & 1u) == 0u ? uvec3(a & 0xffffu, a >> 16, b & 0xffffu)
                                 : uvec3(a >> 16, b & 0xffffu, b >> 16);
  return vec3(s) / 65535.0;
}

// PQ to display code values: 203 cd/m² is white, Rec.2020 to Rec.709,
// clipped, then the display's 2.4 power.
vec3 pq_to_sdr(vec3 e) {
  const float m1 = 0.1593017578125, m2 = 78.84375;
  const float c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  const vec3 p = pow(max(e, vec3(0.0)), vec3(1.0 / m2));
  const vec3 nits = 10000.0 * pow(max(p - c1, vec3(0.0)) / (c2 - c3 * p), vec3(1.0 / m1));
  const vec3 lin = nits / 203.0;
  const mat3 to709 = mat3(1.6605, -0.1246, -0.0182, -0.5876, 1.1329, -0.1006, -0.0728, -0.0083, 1.1187);
  return pow(clamp(to709 * lin, 0.0, 1.0), vec3(1.0 / 2.4));
}

void main() {
  vec3 c;
  if (exact) {
    c = sample_at(uint(gl_FragCoord.x), uint(gl_FragCoord.y));
  } else {
    const float fw = float(sw), fh = float(sh);
    const float k = min(dw / fw, dh / fh);
    const float ox = (dw - fw * k) / 2.0, oy = (dh - fh * k) / 2.0;
    const float u = (gl_FragCoord.x - ox) / k - 0.5, v = (gl_FragCoord.y - oy) / k - 0.5;
    if (u < -0.5 || v < -0.5 || u > fw - 0.5 || v > fh - 0.5) {
      colour = vec4(0.0, 0.0, 0.0, 1.0);
      return;
    }
    const uint x0 = uint(clamp(floor(u), 0.0, fw - 1.0)), y0 = uint(clamp(floor(v), 0.0, fh - 1.0));
    const uint x1 = min(x0 + 1u, sw - 1u), y1 = min(y0 + 1u, sh - 1u);
    const float fx = clamp(u - float(x0), 0.0, 1.0), fy = clamp(v - float(y0), 0.0, 1.0);
    const vec3 top = mix(sample_at(x0, y0), sample_at(x1, y0), fx);
    const vec3 bottom = mix(sample_at(x0, y1), sample_at(x1, y1), fx);
    c = mix(top, bottom, fy);
  }
  if (pq == 1u) c = pq_to_sdr(c);
  colour = vec4(c, 1.0);
}
