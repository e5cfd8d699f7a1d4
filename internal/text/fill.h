// The background fill of a title: one colour, or a linear or radial
// gradient between two.
#pragma once

#include "internal/engine/model/look.h"
#include "internal/text/pic.h"

namespace tulvo::text {

// Paints the whole picture opaque with the title's fill: fill alone is one
// colour; with fill_to the colours run from fill to fill_to along
// fill_angle (degrees; 0 left to right, 90 top to bottom), or from the
// centre to the corners when fill_radial is set, smoothed and spread by a
// fixed noise of half an 8-bit step against banding. Only the given rows
// are painted.
void fillFrame(Pic& pic, Rows rows, const engine::Title& t);

}  // namespace tulvo::text
