// The page's motion routes: drawn frames of a motion clip, a composition's
// files and text, the starters' catalogue and posters, and the motion
// browser's download.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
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

// Draws one frame of the clip's composition with the file at path holding
// content, in a scratch copy that leaves the project's composition as it was.
errs::Result<std::string> motionPreview(const server::Server& s, std::stop_token stop,
                                        const engine::Timeline& t, const engine::Clip& clip,
                                        const std::string& path, const std::string& content,
                                        int64_t frame);

// The motion routes: frame, source and preview need a project; templates, browser
// and poster answer without one too.
void MotionModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::motiondraw
