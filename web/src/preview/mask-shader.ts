// The mask passes. 19 takes the top-down mask canvas (u_b) into a buffer
// u_d.y times smaller each way, each pixel the mean of its block, for
// feathering there. 20 gives a shape (u_b, read at (x·sx, ty + y·sy) of
// u_at, so the canvas or a smaller buffer) weighed by u_k and inverted by
// u_flag, as the join code in u_d.x wants it: itself to add or to keep the
// overlap, the rest to subtract. The compositor blends it into the masks
// joined so far. Masks are opaque greys.
import { head } from "./shaders";

export const maskShader = `${head}
uniform sampler2D u_b;
uniform int u_kind;
uniform float u_k;
uniform vec2 u_d;
uniform vec3 u_at;
uniform bool u_flag;
void main() {
  if (u_kind == 19) {
    int d = int(u_d.y + 0.5);
    ivec2 big = textureSize(u_b, 0);
    ivec2 cell = ivec2(gl_FragCoord.xy);
    ivec2 from = ivec2(cell.x, int(u_size.y) - 1 - cell.y) * d;
    float sum = 0.0;
    for (int y = 0; y < d; y++)
      for (int x = 0; x < d; x++) sum += texelFetch(u_b, min(from + ivec2(x, y), big - 1), 0).r;
    float v = sum / float(d * d);
    o = vec4(v, v, v, 1.0);
    return;
  }
  float v = min(1.0, texture(u_b, vec2(gl_FragCoord.x * u_at.x, u_at.y + gl_FragCoord.y * u_at.z)).r);
  if (u_flag) v = 1.0 - v;
  v *= u_k;
  int code = int(u_d.x + 0.5);
  float r = code == 1 || code == 2 ? 1.0 - v : v;
  o = vec4(r, r, r, 1.0);
}
`;
