// JPEG frames of a timeline as the compositor draws it, kept in the
// project's frame cache under the timeline's content digest.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "internal/engine/session/engine.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::projects {

// How long one timeline frame may draw.
inline constexpr std::chrono::seconds kFrameDrawLimit{180};

// The size a timeline of w × h is drawn at for a frame of the width: about
// 1280 pixels on the long side, up to the timeline's own size as the width
// needs; even each way.
struct DrawSize {
  int w = 0, h = 0;
};
DrawSize RecordSize(int64_t w, int64_t h, int64_t width);

// The lower-case hex SHA-1 of the timeline's JSON. The engine's current
// timeline keeps its digest in the project's Sums until it changes; any
// other (a proposal's) is digested each time.
std::string SumOf(const server::Server& s, engine::Engine& e,
                  const std::shared_ptr<const engine::Timeline>& t);

// The frame of the timeline at the width, the crop cut out when one is
// given; from the cache when it holds it. Callers asking for one key at the
// same time share one drawing, which has a limit of its own. A caller
// whose waiter stop is asked for stops waiting, and a drawing that no one
// waits for is stopped.
errs::Result<std::string> RecordJPEG(const server::Server& s, std::shared_ptr<engine::Engine> e,
                                     std::shared_ptr<const engine::Timeline> t, int64_t frame,
                                     int64_t width, const std::optional<server::Crop>& crop,
                                     std::stop_token waiter = {});

}  // namespace tulvo::projects
