// A new timeline of the open project built from an interchange timeline
// through ordinary engine requests, so that it lands in history like any
// edit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/interchange/xtimeline.h"
#include "internal/server/host/host.h"

namespace tulvo::engine {
class Engine;
}

namespace tulvo::exchange {

struct Built {
  // The stored timeline after the build; on an engine error, the timeline
  // as far as it got.
  std::shared_ptr<const engine::Timeline> timeline;
  int64_t missing = 0;
  std::vector<std::string> notFound;  // media names, each once, in the order met
  // Settings, track restores, links and markers the engine refused.
  int64_t dropped = 0;
  std::vector<std::string> droppedNames;  // each of them in words, with the engine's why
  std::optional<errs::Error> error;
};

// The most picture tracks, and the most sound tracks, a build makes.
inline constexpr int64_t kMaxTracks = 99;

// Refuses a file that names a track past kMaxTracks.
errs::Status TrackLimit(const interchange::Xtimeline& x);

Built BuildTimeline(const server::Server& s, const std::shared_ptr<engine::Engine>& e,
                    const interchange::Xtimeline& x);

// Renumbers the picture tracks and, apart, the sound tracks 1, 2, 3 … in
// their order, closing the gaps.
void compactTracks(interchange::Xtimeline& x);

// The rate the build counts at: the file's, else the project's, else 24.
double BuildRate(const interchange::Xtimeline& x, const engine::Project& project);

}  // namespace tulvo::exchange
