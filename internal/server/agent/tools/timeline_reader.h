// A timeline as the agent reads it whole: its frame, tracks and markers,
// and one row per clip with what the clip is, where it sits, what it does
// and what is said under it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/engine/session/proposals.h"
#include "internal/server/host/host.h"

namespace tulvo::tools {

// The timeline's time code of a frame, at its rate rounded to a whole number.
std::string TimecodeOf(const engine::Timeline& t, int64_t frames);

// The rows of a timeline's clips, made one at a time so that a reader of
// one page or a few clips pays for those alone.
class ClipRows {
 public:
  ClipRows(const server::Server& s, const engine::Timeline& t);
  // The clips sorted by at, in the order readTimeline lists them.
  const std::vector<const engine::Clip*>& Order() const { return order_; }
  nlohmann::json Row(const engine::Clip& c) const;

 private:
  const engine::Timeline& t_;
  engine::Sources sources_, atRate_;
  std::vector<const engine::Clip*> order_;
};

// The full record: name, id, fps, width, height, start, frames, duration,
// revision, tracks, clips (sorted by at; only those from..to of that order),
// markers and, with a proposal, the proposal laid over it.
nlohmann::json readTimeline(const server::Server& s, const engine::Timeline& t, int64_t revision,
                            const engine::Proposal* proposal, int64_t from = 0,
                            int64_t to = INT64_MAX);

}  // namespace tulvo::tools
