// What placing a layer's picture needs per sample: the coverage of its
// rounded corners and the folding of coordinates for mirrored tiling.
#pragma once

namespace tulvo::render {

// Coverage 0..1 of the sample (u, v), in parts of the picture, under corners
// rounded by radius (a part of the visible part's shorter side); w and h are
// the drawn size in pixels, x0..x1 and y0..y1 the visible part after the
// crop. The arc is anti-aliased over one pixel.
double Corner(double u, double v, double w, double h, double radius, double x0, double y0,
              double x1, double y1);

// v folded back and forth into lo..hi (period 2·(hi − lo)); v itself when
// it lies there or the range is empty.
double Mirror(double v, double lo, double hi);

}  // namespace tulvo::render
