// The integer hash the effects draw their noise from.
#pragma once

namespace tulvo::render {

// A value in 0..1 that depends only on (x, y, z), the same on every run.
float unitHash(int x, int y, int z);

}  // namespace tulvo::render
