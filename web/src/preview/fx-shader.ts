// The effect program's picture kinds: keys, looks, blurs and the echo, each
// the backend's effect of the same name on premultiplied colour. Inserted
// into the effect program, which declares u_a, u_b, u_kind, u_k, u_d and
// u_flag; s is the picture's texel at the fragment, q its coordinate.

export const fxKinds = {
  scale: 0, mono: 1, bright: 2, glow: 3, rgbSplit: 4, vignette: 5, grain: 6, invert: 7, halftone: 8, shadow: 9,
  zoomBlur: 10, chromaKey: 11, colourPop: 12, edges: 13, ink: 14, echo: 15, matte: 16, lumaKey: 17, chromaDistance: 18,
  timesMask: 21, matteOf: 22, alphaShown: 23,
} as const;

export const fxPieces = `
uniform vec3 u_tint;
uniform bool u_tinted;
uniform int u_frame;
uniform vec3 u_v;
// A pixel of u_a by its bottom-up place; transparent outside the buffer.
vec4 at(vec2 p) {
  if (p.x < 0.0 || p.y < 0.0 || p.x >= u_size.x || p.y >= u_size.y) return vec4(0.0);
  return texture(u_a, p / u_size);
}
// A pixel of u_a by its top-down column and row, held to the buffer's edges.
vec4 texelTD(ivec2 p) {
  ivec2 size = ivec2(u_size);
  p = clamp(p, ivec2(0), size - 1);
  return texelFetch(u_a, ivec2(p.x, size.y - 1 - p.y), 0);
}
float lumaTD(ivec2 p) { return dot(LUMA, texelTD(p).rgb); }
// The backend's unit noise, in wrapping 32-bit arithmetic.
float noise(uint x, uint y, uint f) {
  uint h = x * 374761393u + y * 668265263u + f * 2246822519u;
  h = (h ^ (h >> 13u)) * 1274126177u;
  h = h ^ (h >> 16u);
  return float(h & 0xffffffu) / 16777215.0;
}
// Hue in 0..1 and saturation; both 0 for a grey or black pixel.
vec2 hueSatOf(vec3 c) {
  float hi = max(c.r, max(c.g, c.b));
  float d = hi - min(c.r, min(c.g, c.b));
  if (!(d > 0.0) || !(hi > 0.0)) return vec2(0.0);
  float h = c.r == hi ? mod((c.g - c.b) / d + 6.0, 6.0) : c.g == hi ? 2.0 + (c.b - c.r) / d : 4.0 + (c.r - c.g) / d;
  return vec2(h / 6.0, d / hi);
}
vec4 effectKind(vec4 s, vec2 q) {
  vec3 rgb = s.rgb;
  float a = s.a;
  float k = u_k;
  switch (u_kind) {
    case 1:
      return vec4(rgb + (dot(LUMA, rgb) - rgb) * k, a);
    case 2:
      return a > 0.0 ? s * max(0.0, (dot(LUMA, rgb) / a - 0.55) / 0.45) : vec4(0.0);
    case 3: {
      vec3 g = texture(u_b, q).rgb;
      if (u_tinted) g = dot(LUMA, g) * 1.4 * u_tint;
      return vec4(rgb + g * k, min(1.0, max(a, dot(LUMA, g) * k)));
    }
    case 4: {
      vec2 p = gl_FragCoord.xy;
      vec4 r = at(p + vec2(-u_d.x, u_d.y));
      vec4 b = at(p + vec2(u_d.x, -u_d.y));
      return vec4(r.r, rgb.g, b.b, max(a, max(r.a, b.a)));
    }
    case 5: {
      vec2 v = topDown() / u_size - 0.5;
      float t = clamp((length(v) / sqrt(0.5) - 0.3) / 0.7, 0.0, 1.0);
      return vec4(rgb * (1.0 - k * t * t * (3.0 - 2.0 * t)), a);
    }
    case 6: {
      if (!(a > 0.0)) return s;
      uvec2 p = uvec2(topDown());
      uint f = uint(u_frame);
      float n = noise(p.x, p.y, f) + noise(p.x + 7919u, p.y + 104729u, f) - 1.0;
      return vec4(max(vec3(0.0), rgb + n * k * a), a);
    }
    case 7:
      return vec4(mix(rgb, vec3(a) - rgb, k), a);
    case 8: {
      const float R = 0.70710678;
      float cell = u_d.x;
      vec2 fc = topDown();
      vec2 g = vec2(R * (fc.x + fc.y), R * (fc.y - fc.x));
      vec2 cq = (floor(g / cell) + 0.5) * cell;
      vec4 c = texelTD(ivec2(floor(vec2(R * (cq.x - cq.y), R * (cq.x + cq.y)))));
      float l = c.a > 0.0 ? clamp(dot(LUMA, c.rgb) / c.a, 0.0, 1.0) : 1.0;
      float r = 0.5 * cell * sqrt(1.0 - l) * 1.35;
      float ink = clamp(r + 0.75 - length(g - cq), 0.0, 1.0);
      vec3 h = mix(min(vec3(c.a), c.rgb * 1.08), c.rgb * 0.4, ink);
      return vec4(mix(rgb, h, k), a);
    }
    case 9: {
      vec2 p = gl_FragCoord.xy + vec2(-u_d.x, u_d.y);
      bool inside = p.x >= 0.0 && p.y >= 0.0 && p.x < u_size.x && p.y < u_size.y;
      float under = (inside ? texture(u_b, p / u_size).a * k : 0.0) * (1.0 - a);
      return vec4(rgb + u_tint * under, a + under);
    }
    case 10: {
      // u_d.x samples toward the centre, each read at the pixel it falls in.
      int n = int(u_d.x);
      vec2 centre = u_size / 2.0;
      vec2 fc = topDown();
      vec4 sum = vec4(0.0);
      for (int i = 0; i < n; i++) sum += texelTD(ivec2(trunc((fc - centre) * (1.0 - k * float(i) / float(n)) + centre)));
      return sum / float(n);
    }
    case 11: {
      if (!(a > 0.0)) return s;
      vec3 c = rgb / a;
      float main = dot(c, u_tint);
      float other = max(dot(c, u_tint.yzx), dot(c, u_tint.zxy));
      float m = main - other;
      if (m <= 0.0) return s;
      float keep = 1.0 - clamp((m - 0.05) / u_d.x, 0.0, 1.0) * k;
      if (!u_flag) c += u_tint * (other - main) * k;
      return vec4(c * a, a) * keep;
    }
    case 12: {
      vec2 hs = hueSatOf(rgb);
      float d = abs(hs.x - u_d.x);
      float far = min(d, 1.0 - d);
      float reach = u_d.y;
      float keep = clamp((1.5 * reach - far) / (0.5 * reach), 0.0, 1.0) * clamp((hs.y - 0.15) / 0.15, 0.0, 1.0);
      return vec4(mix(rgb, vec3(dot(LUMA, rgb)), k * (1.0 - keep)), a);
    }
    case 13: {
      ivec2 p = ivec2(topDown());
      int r = int(u_d.x);
      float tl = lumaTD(p + ivec2(-r, -r)), tc = lumaTD(p + ivec2(0, -r)), tr = lumaTD(p + ivec2(r, -r));
      float ml = lumaTD(p + ivec2(-r, 0)), mr = lumaTD(p + ivec2(r, 0));
      float bl = lumaTD(p + ivec2(-r, r)), bc = lumaTD(p + ivec2(0, r)), br = lumaTD(p + ivec2(r, r));
      float gx = tr + 2.0 * mr + br - tl - 2.0 * ml - bl;
      float gy = bl + 2.0 * bc + br - tl - 2.0 * tc - tr;
      float line = min(1.0, length(vec2(gx, gy)) * u_d.y * 1.6);
      vec3 v = min(vec3(a), u_tinted ? u_tint * line * a : rgb * line * 1.6);
      return vec4(mix(rgb, v, k), a);
    }
    case 14: {
      if (!(a > 0.0)) return s;
      float t = clamp((dot(LUMA, rgb) / a - u_d.x) / 0.02 + 0.5, 0.0, 1.0);
      return vec4(mix(rgb, u_tint * t * a, k), a);
    }
    case 15:
      return max(s, texture(u_b, q) * k);
    case 16: {
      vec4 soft = texture(u_b, q);
      float na = clamp((soft.a - u_d.x) / u_d.y, 0.0, 1.0);
      if (a >= na && a > 0.0) return vec4(rgb * na / a, na);
      if (soft.a > 0.0) return vec4(soft.rgb * na / soft.a, na);
      return vec4(0.0);
    }
    case 17: {
      if (!(a > 0.0)) return s;
      float l = dot(LUMA, rgb) / a;
      float soft = u_v.z;
      float keep = clamp((l - u_v.x + soft) / soft, 0.0, 1.0);
      if (u_v.y < 1.0) keep *= clamp((u_v.y + soft - l) / soft, 0.0, 1.0);
      if (u_flag) keep = 1.0 - keep;
      return s * (1.0 - (1.0 - keep) * k);
    }
    case 18: {
      if (!(a > 0.0)) return s;
      vec3 c = rgb / a;
      float l = dot(LUMA, c);
      float l0 = dot(LUMA, u_tint);
      float d = distance(vec2((c.b - l) * 0.5389, (c.r - l) * 0.635), vec2((u_tint.b - l0) * 0.5389, (u_tint.r - l0) * 0.635));
      float over = clamp((0.08 + u_d.x - d) / u_d.x, 0.0, 1.0);
      if (over <= 0.0) return s;
      float keep = 1.0 - over * k;
      if (!u_flag) c = mix(c, vec3(l), over * k);
      return vec4(c * a, a) * keep;
    }
    case 23:
      return vec4(a, a, a, 1.0);
  }
  return s;
}
`;
