#include "internal/interchange/timecode.h"

#include <cmath>

#include "internal/project/rates.h"

namespace tulvo::interchange {

double SourceIn(int64_t tc, int64_t nominal, double start, double srcFps, double timelineFps) {
  if (srcFps <= 0) srcFps = timelineFps;
  const double whole = std::round(srcFps);
  double code = static_cast<double>(tc);
  // A code counted at another whole rate is counted again at the source's.
  if (nominal > 0 && static_cast<double>(nominal) != whole)
    code = code * whole / static_cast<double>(nominal);
  double in = code - std::round(start * project::ExactRate(srcFps));
  if (timelineFps > 0 && std::fabs(timelineFps - srcFps) >= 0.001)
    in = in * project::ExactRate(timelineFps) / project::ExactRate(srcFps);
  return in;
}

}  // namespace tulvo::interchange
