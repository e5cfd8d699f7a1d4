// A source's camera motion at ten samples a second, measured once from
// tiny grey frames and kept in its cache folder as flow.json.
#pragma once

#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/project/flow.h"
#include "internal/server/host/host.h"

namespace tulvo::motions {

// Samples a second; step i runs from sample i to sample i + 1.
inline constexpr int flowRate = 10;

// The steps of the whole source: the kept ones when flow.json reads as at
// least one step, else measured by one FFmpeg pass and kept (a failure to
// keep them is not the caller's).
errs::Result<std::vector<project::FlowStep>> flowOf(const server::Server& s,
                                                    std::string_view sourceID);

}  // namespace tulvo::motions
