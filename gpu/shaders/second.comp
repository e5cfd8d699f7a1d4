#version 450
// A layer's secondary grade nodes: serial, parallel and layer nodes with keys,
// windows, wheels, curves and LUTs.
layout(local_size_x = 16, local_size_y = 16) in;

struct Node {
  vec4 m0;
  vec4 m1;
  vec4 m2;
  vec4 gain;
  vec4 lift;
  vec4 gamma;
  vec4 key0;
  vec4 key1;
  uint flags;
  uint mode;
  uint curve;
  uint plane;
  uint lut;
  uint lutn;
  float lutmix;
  uint _p;
};

layout(std430, binding = 0) buffer Lay { vec4 lay[]; };
layout(std430, binding = 1) readonly buffer Nodes { Node nodes[]; };
layout(std430, binding = 2) readonly buffer Tables { float tables[]; };
layout(std430, binding = 3) readonly buffer Planes { float planes[]; };
layout(std140, binding = 4) uniform Sec {
  uint w;
  uint h;
  uint n;
  uint _p;
} sc;

float wheel(float v, float gain, float lift, float gamma) {
  float x = v * gain * (1.0 - lift) + lift;
  if (gamma != 0.0) x = pow(max(0.0, x), 1.0 / max(0.05, 1.0 + gamma));
  return clamp(x, 0.0, 1.0);
}

float curve(uint b, float v) {
  float x = clamp(v, 0.0, 1.0) * 1024.0;
  uint i = uint(floor(x));
  if (i >= 1024u) return tables[b + 1024u];
  return tables[b + i] + (tables[b + i + 1u] - tables[b + i]) * (x - float(i));
}

vec3 lut_entry(uint b, uint n, uint r, uint g, uint bl) {
  uint e = b + ((bl * n + g) * n + r) * 3u;
  return vec3(tables[e], tables[e + 1u], tables[e + 2u]);
}

vec3 lut(uint b, uint n, vec3 v) {
  vec3 s = clamp(v, 0.0, 1.0) * float(n - 1u);
  uvec3 i = min(uvec3(n - 2u), uvec3(floor(s)));
  vec3 f = s - vec3(i);
  vec3 c00 = mix(lut_entry(b, n, i.x, i.y, i.z), lut_entry(b, n, i.x + 1u, i.y, i.z), f.x);
  vec3 c10 = mix(lut_entry(b, n, i.x, i.y + 1u, i.z), lut_entry(b, n, i.x + 1u, i.y + 1u, i.z), f.x);
  vec3 c01 = mix(lut_entry(b, n, i.x, i.y, i.z + 1u), lut_entry(b, n, i.x + 1u, i.y, i.z + 1u), f.x);
  vec3 c11 = mix(lut_entry(b, n, i.x, i.y + 1u, i.z + 1u), lut_entry(b, n, i.x + 1u, i.y + 1u, i.z + 1u), f.x);
  return mix(mix(c00, c10, f.y), mix(c01, c11, f.y), f.z);
}

vec3 grade(Node nd, vec3 c) {
  vec4 c1 = vec4(c, 1.0);
  vec3 x = vec3(clamp(dot(nd.m0, c1), 0.0, 1.0), clamp(dot(nd.m1, c1), 0.0, 1.0),
                clamp(dot(nd.m2, c1), 0.0, 1.0));
  if ((nd.flags & 2u) != 0u) {
    for (uint ch = 0u; ch < 3u; ch++) x[ch] = wheel(x[ch], nd.gain[ch], nd.lift[ch], nd.gamma[ch]);
  }
  if (nd.curve != 0u) {
    uint b = nd.curve - 1u;
    x = vec3(curve(b, x.r), curve(b + 1025u, x.g), curve(b + 2050u, x.b));
  }
  if (nd.lut != 0u) x = x + (lut(nd.lut - 1u, nd.lutn, x) - x) * nd.lutmix;
  return x;
}

// Hue (0..1) and saturation of a straight colour; a tie for the top goes to red.
vec2 hue_sat(vec3 c) {
  float hi = max(c.r, max(c.g, c.b));
  float lo = min(c.r, min(c.g, c.b));
  float d = hi - lo;
  if (d <= 0.0 || hi <= 0.0) return vec2(0.0);
  float h;
  if (hi == c.r) {
    h = (c.g - c.b) / d;
    if (h < 0.0) h += 6.0;
  } else if (hi == c.g) {
    h = (c.b - c.r) / d + 2.0;
  } else {
    h = (c.r - c.g) / d + 4.0;
  }
  return vec2(h / 6.0, d / hi);
}

float band(float v, float lo, float hi, float soft) {
  float k = clamp((v - lo + soft) / soft, 0.0, 1.0);
  if (hi > 0.0) k *= clamp((hi + soft - v) / soft, 0.0, 1.0);
  return k;
}

float key(Node nd, vec3 c) {
  float soft = nd.key1.z;
  float k = 1.0;
  vec2 hs = hue_sat(c);
  if ((nd.flags & 16u) != 0u) {
    float d = abs(hs.x - nd.key0.x);
    d = min(d, 1.0 - d);
    k *= clamp((nd.key0.y / 2.0 + soft - d) / soft, 0.0, 1.0);
  }
  if ((nd.flags & 32u) != 0u) k *= band(hs.y, nd.key0.z, nd.key0.w, soft);
  if ((nd.flags & 64u) != 0u) {
    k *= band(0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b, nd.key1.x, nd.key1.y, soft);
  }
  return k;
}

void main() {
  uint x = gl_GlobalInvocationID.x;
  uint y = gl_GlobalInvocationID.y;
  if (x >= sc.w || y >= sc.h) return;
  uint j = y * sc.w + x;
  vec4 q = lay[j];
  float a = q.a;
  if (a <= 0.0) return;
  vec3 c = q.rgb / a;
  vec3 b = c;
  uint k = 0u;
  for (uint t = 0u; t < sc.n; t++) {
    Node nd = nodes[t];
    uint mode = k == 0u ? 0u : nd.mode;
    vec3 input_ = b;
    if (mode == 0u) {
      input_ = c;
      b = c;
      k = 0u;
    }
    float m = nd.plane != 0u ? planes[nd.plane - 1u + j] : 1.0;
    if ((nd.flags & 4u) != 0u) m *= key(nd, input_);
    if ((nd.flags & 8u) != 0u) m = 1.0 - m;
    m *= nd.key1.w;
    vec3 g = (nd.flags & 1u) != 0u ? grade(nd, input_) : input_;
    k += 1u;
    if (mode == 1u) {
      vec3 r = input_ + (g - input_) * m;
      c = c + (r - c) / float(k);
    } else if (mode == 2u) {
      c = c + (g - c) * m;
    } else {
      c = input_ + (g - input_) * m;
    }
  }
  lay[j] = vec4(c * a, a);
}
