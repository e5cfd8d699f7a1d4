// The mask passes: 19 lays the top-down mask canvas upright in a buffer, 20
// joins a shape (u_b) into the masks joined so far (u_a) by the join code in
// u_d.x, weighed by u_k and inverted by u_flag. Masks are opaque greys.
import { head } from "./shaders";

export const maskShader = `${head}
uniform sampler2D u_a;
uniform sampler2D u_b;
uniform int u_kind;
uniform float u_k;
uniform vec2 u_d;
uniform bool u_flag;
void main() {
  vec2 q = gl_FragCoord.xy / u_size;
  if (u_kind == 19) {
    o = texture(u_b, topDown() / u_size);
    return;
  }
  float v = min(1.0, texture(u_b, q).r);
  if (u_flag) v = 1.0 - v;
  v *= u_k;
  float was = texture(u_a, q).r;
  int code = int(u_d.x + 0.5);
  float r = code == 1 ? 1.0 - v : code == 2 ? was * (1.0 - v) : code == 3 ? was * v : max(was, v);
  o = vec4(r, r, r, 1.0);
}
`;
