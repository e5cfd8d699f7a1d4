// Laying a title's sprites onto a picture, straight or turned, and the
// blurred copies that blur moves fade through.
#pragma once

#include "internal/text/pic.h"

namespace tulvo::text {

// A copy of the picture with each of its four channels blurred by BlurPlane.
Pic blurredPic(const Pic& src, double sigma);

// Both draw only within the given rows of dst, on the calling task, so one
// pass over a picture's bands lays every sprite of a frame.

// Lays the sprite over dst with its top-left corner at (ox, oy), scaled by
// k, at opacity o (premultiplied over). Scales of 0.001 or less draw
// nothing.
void drawSprite(Pic& dst, Rows rows, const Pic& sprite, double ox, double oy, double k, double o);

// Lays the sprite over dst with its point (ax, ay) at (px, py), scaled by k
// and turned by turn radians (clockwise on screen when positive) about that
// point, at opacity o. What reaches past dst's edges is clipped.
void drawTurned(Pic& dst, Rows rows, const Pic& sprite, double px, double py, double ax, double ay,
                double k, double turn, double o);

}  // namespace tulvo::text
