// motion.render and motion.export: every frame of a motion clip drawn into
// its cache, and the clip written out on its own with its alpha.
#pragma once

#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// FFmpeg's arguments that write the numbered PNGs of the cache folder at
// the rate as format ("prores4444" or "webm_alpha") into out.
std::vector<std::string> exportArgs(const std::string& cache, double fps, const std::string& format,
                                    const std::string& out);

errs::Result<server::OpOut> runMotionRender(server::OpCall& c);
errs::Result<server::OpOut> runMotionExport(server::OpCall& c);

}  // namespace tulvo::oprun
