// What laying a proposal read of the timeline it was laid over, so that a
// change of that timeline which reaches none of it is carried into the laid
// timeline instead of every command being laid again.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/mint.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::engine {

struct Reach {
  // A command whose reads are not told here: every change lays it again.
  bool whole = false;
  // No commands: the laid timeline is the live one.
  bool bare = false;
  // Every track and marker from this frame on may be read.
  int64_t from = std::numeric_limits<int64_t>::max();
  // The clip, link, marker and track ids the commands name or the laying
  // changed.
  std::unordered_set<std::string> ids;
  // Where the live markers the laying moved, changed or took out were and
  // are. Markers at one frame keep the order they came in, so live ones
  // changed there can't be placed among those without laying again; the
  // markers the laying added come after the live ones at their frame.
  std::set<int64_t> marked;
  // The mint after laying: the ids it gave or passed over, from the
  // proposal's counter (mint) to where it ended (top).
  std::shared_ptr<const Mint> mint;
  int64_t mintFrom = 0;
  Sources sources;

  // Notes what the command may read of the timeline it is about to apply
  // to.
  void read(const Timeline& before, const Op& op);
  // Notes what laying changed from the base.
  void changed(const Timeline& base, const Timeline& laid);
};

// Whether the clips lie as settling leaves them: by track, then by at.
bool inOrder(const Timeline& t);

// The laid timeline over live, when nothing that changed from over (the
// timeline it was laid over) to live is within the reach: laid with those
// changes made to it, as laying the commands again over live gives it.
// None when they must be laid again.
std::optional<Timeline> carry(const Reach& r, const Timeline& over, const Timeline& laid,
                              const Timeline& live, const Sources& sources);

}  // namespace tulvo::engine
