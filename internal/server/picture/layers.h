// The picture layers of a timeline: which clips show pictures, over which
// frames (dissolves included), how long they fade, and how they stack.
#pragma once

#include <cstdint>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::picture {

// One picture layer. It points into the timeline and the source table it
// was made from and owns neither.
struct Layer {
  const engine::Clip* C = nullptr;
  const engine::Source* Src = nullptr;  // none for titles, motion clips, adjustment layers
  int64_t A = 0;                        // first frame drawn
  int64_t B = 0;                        // first frame no longer drawn
  int64_t Up = 0;                       // frames of the fade up from A
  int64_t Down = 0;                     // frames of the fade down to B
  int Rank = 0;                         // the track's index; larger lies above
};

// How far the layer has faded up and down at timeline frame f, 0 to 1: it
// is 0 on the first frame of a fade up and on the frame after a fade down.
double Fade(const Layer& l, int64_t f);

// The layers to draw, bottom track first and by first frame within a
// track. The sources are at the timeline's rate.
std::vector<Layer> LayersOf(const engine::Sources& sources, const engine::Timeline& t);

}  // namespace tulvo::picture
