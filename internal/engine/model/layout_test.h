// Whole tracks in one line, so a command's test can state what it expects
// of every clip of a track at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/model/records.h"

namespace tulvo::engine::testing {

// The track's clips in list order as "id[at,end)@in", separated by blanks.
inline std::string layout(const Timeline& t, std::string_view track) {
  std::string out;
  for (const Clip& c : t.clips) {
    if (c.track != track) continue;
    if (!out.empty()) out += ' ';
    out += fmt::format("{}[{},{})@{}", c.id, c.at, c.at + c.len, c.in);
  }
  return out;
}

// The markers' frames in list order.
inline std::vector<int64_t> markerPlaces(const Timeline& t) {
  std::vector<int64_t> out;
  for (const Marker& m : t.markers) out.push_back(m.at);
  return out;
}

inline Marker markerAt(std::string id, int64_t at) {
  Marker m;
  m.id = std::move(id);
  m.at = at;
  return m;
}

}  // namespace tulvo::engine::testing
