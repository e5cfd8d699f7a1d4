// A fixed noise value per pixel and frame, so grain, dithering and random
// choices repeat exactly on every render.
#pragma once

namespace tulvo::text {

// A value in 0..1 that depends only on (x, y, f).
float GrainNoise(int x, int y, int f);

}  // namespace tulvo::text
