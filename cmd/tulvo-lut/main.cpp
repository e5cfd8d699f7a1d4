// tulvo-lut prints the tone-mapping table the backend carries
// (internal/render/pq2020-709-hable.cube; `make lut` writes it).
#include <cstdio>

#include "cmd/tulvo-lut/hable.h"

int main() {
  const std::string cube = tulvo::lut::HableCube();
  return std::fwrite(cube.data(), 1, cube.size(), stdout) == cube.size() ? 0 : 1;
}
