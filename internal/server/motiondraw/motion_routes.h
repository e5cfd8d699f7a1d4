// The page's motion routes: drawn frames of a motion clip, a composition's
// files and text, the starters' catalogue and posters, and the motion
// browser's download.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::motiondraw {

// The largest composition file read as text.
inline constexpr std::size_t kMaxText = std::size_t{2} << 20;

// A composition of the project, else a starter: its files, inputs and
// params, and with a path the text of that file.
errs::Result<nlohmann::json> motionSource(const server::Server& s, const std::string& name,
                                          const std::string& path);

// The motion routes: frame and source need a project; templates, browser
// and poster answer without one too.
void MotionModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::motiondraw
