// motion.check: a motion clip drawn twice and after a seek, its page tested
// for the network, missing files, the real clock, script errors and its
// words' layout, each finding worded as a problem to fix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/motion/render/renderer.h"
#include "internal/server/host/opcall.h"
#include "internal/server/motiondraw/motion_pics.h"

namespace tulvo::oprun {

// Whether two pictures match within a few slightly different pixels.
bool motionNear(const motiondraw::RGBA8& a, const motiondraw::RGBA8& b);

// The frames of the list whose PNG in folder and the one of the same name
// in its sub-folder are not near, or either cannot be read.
std::vector<int64_t> motionDiffer(const std::string& folder, const std::string& sub,
                                  const nlohmann::json& frames);

// The problems of the renderer's check, given the frames that really came
// out different, in the order they are told.
nlohmann::json checkProblems(const motionrender::MotionResult& r,
                             const std::vector<int64_t>& differs);

errs::Result<server::OpOut> runMotionCheck(server::OpCall& c);

}  // namespace tulvo::oprun
