// Gaussian blur of a whole float picture.
#pragma once

namespace tulvo::render {

// Blurs the w × h RGBA picture in place, each channel as a plane; a sigma
// below 0.5 leaves it unchanged. Premultiplied values keep colour and alpha
// together at edges.
void BlurPic(float* pic, int w, int h, double sigma);

}  // namespace tulvo::render
