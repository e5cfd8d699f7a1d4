// The chroma and luma keys of a clip's effect chain, and the matte controls
// that follow either key.
#pragma once

#include <array>

#include "internal/engine/model/look.h"

namespace tulvo::render {

// Keys out the effect's colour (green by default) at strength k (0..1) from
// the w × h premultiplied RGBA picture, in place. A colour with one clearly
// leading channel keys by that channel's lead over the other two; any other
// colour keys by its distance in chroma (chromaDistance).
void chromaKey(float* pic, int w, int h, const engine::Effect& e, double k);

// The distance method: pixels whose chroma lies near the key colour's fade
// out, their colour pulled toward grey unless no_spill.
void chromaDistance(float* pic, int w, int h, const engine::Effect& e, double k,
                    std::array<float, 3> key);

// Keys out what lies below low (near-black without bounds) and above high,
// or what lies inside them when inverted.
void lumaKey(float* pic, int w, int h, const engine::Effect& e, double k);

// After a key: grows (choke > 0) or shrinks (choke < 0) the matte, or
// softens it (matte_blur), both in hundredths of the frame's height; then
// with show_matte the picture becomes the matte as opaque grey.
void matteControls(float* pic, int w, int h, const engine::Effect& e);

}  // namespace tulvo::render
