#include "internal/render/hash.h"

#include "internal/text/noise.h"

namespace tulvo::render {

// The effects' hash is the titles' grain noise: z's factor, 2246822519, is
// the grain's −2048144777 taken modulo 2³².
float unitHash(int x, int y, int z) { return text::GrainNoise(x, y, z); }

}  // namespace tulvo::render
