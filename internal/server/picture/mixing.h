// Laying a drawn layer onto the compositor's canvas with its blend mode and
// strength, and the grade program and grade nodes of a clip.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/core/xform.h"
#include "internal/server/picture/grade_program.h"
#include "internal/server/picture/mask_plane.h"
#include "internal/server/picture/placement.h"

namespace tulvo::picture {

// The mode number of a layer's blend name for render::BlendCh; an unknown
// name is normal (0).
int BlendMode(std::string_view name);

// The mode number a clip's layer is mixed with.
int ModeOf(const engine::Clip& clip);

// Mixes buf (W × H premultiplied RGBA, the drawn layer) onto canvas (W × H
// straight RGB) at strength s with the clip's blend mode. alpha is the
// coverage plane, empty when the canvas keeps none; an adjustment layer
// changes the colour under it and leaves the coverage. fresh: canvas and
// alpha hold nothing yet and are mixed onto as if cleared, every pixel
// written. within, when given, is where buf can hold anything: a pixel
// outside it takes nothing, so only the box is mixed.
void Mix(std::span<float> canvas, std::span<float> alpha, std::span<const float> buf, int W, int H,
         const engine::Clip& clip, double s, bool fresh = false,
         std::optional<Box> within = std::nullopt);

using ProgRef = std::shared_ptr<const GradeProg>;

// The grade program of g, none without a grade. A LUT name is looked up in
// the project folder; a LUT that can't be found or read is the error.
errs::Result<ProgRef> progOf(const engine::Grade* g, std::string_view folder);

// Runs the clip's grade nodes over buf (W × H premultiplied RGBA) in place.
// Node masks are placed by here at clip frame o on a picture of aspect ar.
// within, when given, is where buf can hold anything (the rest is left as
// it is, as a pixel of no coverage is); kept, when given, keeps each node's
// mask plane, by its place among the clip's nodes, from frame to frame.
errs::Status secondaries(std::span<float> buf, int W, int H, const engine::Clip& clip,
                         const core::Xform& here, double o, double ar, std::string_view folder,
                         std::optional<Box> within = std::nullopt,
                         std::vector<MaskCache>* kept = nullptr);

// The mask plane of the clip's grade node i, placed as secondaries places
// it, kept in kept (one for each of the clip's nodes) from frame to frame;
// null for a node without masks, which keeps none.
const std::vector<float>* nodePlane(std::vector<MaskCache>& kept, const engine::Clip& clip,
                                    std::size_t i, const core::Xform& here, double o, double ar,
                                    int W, int H);

}  // namespace tulvo::picture
