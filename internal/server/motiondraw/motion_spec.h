// The drawing spec of a motion clip: where its composition lies, the page
// and scale it is drawn at, its values and inputs, and the cache folder
// named by everything that shapes its frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/picture/motion_pic.h"

namespace tulvo::motiondraw {

using picture::Minput;
using picture::Mspec;

// The spec of clip `clip` showing the motion for `frames` frames; a
// non-empty size overrides the motion's own.
errs::Result<Mspec> MotionSpec(const server::Server& s, const engine::Timeline& t,
                               const engine::Motion& m, const std::string& clip, int64_t frames,
                               const std::string& size);

// As MotionSpec, with the stamp of the composition's facts it was made
// from: 0 when they are not kept, and so may change unseen.
errs::Result<Mspec> stampedSpec(const server::Server& s, const engine::Timeline& t,
                                const engine::Motion& m, const std::string& clip, int64_t frames,
                                const std::string& size, uint64_t& factsStamp);

// Whether the facts of the composition folder that a spec was stamped with
// still hold: nothing under the folder changed since.
bool factsStill(const std::string& dir, uint64_t stamp);

// How many compositions' facts are kept, and how many folder watches keep
// them.
std::pair<std::size_t, std::size_t> keptFacts();

// The page of a motion of that aspect on the timeline: the aspect's frame
// when it names one, else the timeline's shape with its short side 1080.
std::pair<int, int> motionPage(const engine::Timeline& t, std::string_view aspect);

// The input drawing a project source into the spec's frame.
errs::Result<Minput> mediaInput(const server::Server& s, const std::string& src, const Mspec& spec);

// Draws the frames of every input of the spec whose folder is not done.
errs::Status motionInputs(const server::Server& s, std::stop_token stop, const Mspec& spec);

}  // namespace tulvo::motiondraw
