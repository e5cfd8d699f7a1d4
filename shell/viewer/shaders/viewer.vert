#version 450
// One triangle that covers the whole target; no vertex buffer.
void main() {
  const int i = gl_VertexIndex;
  const float x = float((2 * i) & 2), y = float(i & 2);
  gl_Position = vec4(2.0 * x - 1.0, 1.0 - 2.0 * y, 0.0, 1.0);
}
