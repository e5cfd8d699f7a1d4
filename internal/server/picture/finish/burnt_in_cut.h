// Text burned into the picture of a timeline's clips (captions, time codes,
// logos baked into the media), found in small grey frames read through
// FFmpeg.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/render/burnt_in.h"
#include "internal/server/host/host.h"

namespace tulvo::finish {

// Text found in one clip, with the visible part of its box in parts of the
// timeline frame, each to three decimals.
struct BurntEntry {
  std::string clip;
  int64_t at = 0;  // the clip's first timeline frame
  int64_t to = 0;  // its first frame plus its length
  render::RecBox box;

  bool operator==(const BurntEntry&) const = default;
};

// The entries of the picture clips on video tracks that overlap timeline
// frames from..to, clips in the order they start, at most 40. A clip whose
// file cannot be read in 30 s adds nothing.
std::vector<BurntEntry> BurntInCut(const server::Server& s, std::stop_token stop,
                                   engine::Engine& eng, const engine::Timeline& t, int64_t from,
                                   int64_t to);

// Where a box of the clip's small frame lands in the timeline frame: the
// source fitted into the frame by aspect, then scaled and moved as the clip
// is at its middle (turns left out). None when the visible part is empty or
// less than a quarter of the box.
std::optional<render::RecBox> BoxInFrame(const render::RecBox& b, const engine::Clip& c,
                                         const engine::Source& src, const engine::Timeline& t);

}  // namespace tulvo::finish
