// The one progress line a long runner sends before its work, with done and
// total both 0.
#pragma once

#include <string>

#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

inline void progressLine(const server::OpCall& c, const std::string& text) {
  if (c.Ctx.Progress) c.Ctx.Progress(0, 0, text);
}

}  // namespace tulvo::oprun
