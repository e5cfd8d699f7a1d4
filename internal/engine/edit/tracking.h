// Turning a tracked path into keys of a clip: following a point or a
// surface (track_apply) and taking the shake out (stabilize). The paths
// come from the tracking readings; these commands only write keys, which
// the transform and mask evaluation read like any others.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/engine/edit/commands.h"
#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// The path at source frame sf: the nearest end point outside it, else the
// two points around sf blended; corners only when both points have them.
// The path is sorted by in and not empty.
PathPoint pathAt(const std::vector<PathPoint>& path, double sf);

// The parts of the frame's width and height that a source's whole picture
// covers when fitted inside it; (1, 1) for an unknown or unsized source or
// timeline.
struct Fit {
  double w = 1;
  double h = 1;
};
Fit fitOf(const Sources& sources, const Timeline& t, const std::string& src);

// The handler of track_apply and of stabilize.
errs::Status trackOps(Ctx& x);

// Writes the stabilising x, y, scale and rot keys on the clip from its own
// shake path (sorted by in), zooming by zoom or by the least that hides the
// moving edges, at most 1.5.
errs::Status stabilize(const Sources& sources, Timeline& t, const Clip& c,
                       const std::vector<PathPoint>& path, std::optional<double> zoom);

// Replaces each named list of the clip's keys whole.
void writeKeys(Timeline& t, const std::string& clipID, Anim lists);

}  // namespace tulvo::engine
