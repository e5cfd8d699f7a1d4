// The runners of the deliver ops: a render of the call's timeline queued
// and waited for, a render's state or the whole queue, stopping one, and
// the playback render cache; and the wait itself, which scripts use too.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

std::map<std::string, server::OpRunner, std::less<>> deliverRunners();

errs::Result<server::OpOut> RunRender(server::OpCall& c);
errs::Result<server::OpOut> RunRenderStatus(server::OpCall& c);
errs::Result<server::OpOut> RunRenderCancel(server::OpCall& c);
errs::Result<server::OpOut> RunCache(server::OpCall& c);

// Waits up to wait seconds (an hour at most) for the render to end and
// answers the job with, once done, the checks and QC findings as warnings
// and six frames of the file; still going, how to wait again.
errs::Result<server::OpOut> WaitJob(const server::OpCall& c, const std::string& id, int64_t wait);

// "Rendering · 50 %", with the minutes left once they can be told.
std::string RenderProgress(std::chrono::nanoseconds took, double done);

// Where a delivery's path lands: a relative path inside the project
// folder, whose folder is made; filled by the agent tools at start-up.
using PathPlacer =
    std::function<errs::Result<std::string>(const server::Server&, const std::string&)>;
PathPlacer& ProjectPathSlot();

}  // namespace tulvo::oprun
