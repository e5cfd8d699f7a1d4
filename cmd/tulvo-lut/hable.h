// The tone-mapping table the backend carries: PQ-encoded BT.2020 code
// values to BT.709 display values through Hable's filmic curve, as the
// zscale chain maps them (light 1.0 at 260 nits, the curve's white at 10,
// BT.1886 display gamma).
#pragma once

#include <array>
#include <string>

namespace tulvo::lut {

// Grid points per side of the table.
inline constexpr int cubeSize = 33;

// One code value (each 0..1) mapped to display values (each 0..1).
std::array<double, 3> Map(std::array<double, 3> code);

// The whole table in the .cube format, red varying fastest.
std::string HableCube();

}  // namespace tulvo::lut
