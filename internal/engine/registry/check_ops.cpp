// The check domain: the cut's checks as one service-run op, served by the
// op runner over the engine's checks, the plug-in checks and, when asked,
// listening to the mix.
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

std::vector<OpDef> checkOps() {
  std::vector<OpDef> ops;
  ops.push_back(
      call("check.run",
           "The engine's checks on the cut, with plug-in checks: gaps, flash frames, offline, "
           "overlaps, cuts mid-line, sync, titles too short or outside the safe area, footage "
           "repeated, faces cut off by the frame's edge, shot-length outliers; with sound, dead "
           "air, a cut mostly silent and channels out of balance",
           "draft",
           {MakeParam("brief_shot", "number",
                      "The brief's typical shot length in seconds, for the outlier check"),
            MakeParam("sound", "bool",
                      "Listen to the mix too (dead air, mostly silent, channels out of balance); "
                      "it takes seconds")})
          .reads({"timeline"})
          .ex({{{}, "Run the checks"}, {{{"sound", true}}, "And listen to the mix"}}));
  return ops;
}

}  // namespace tulvo::registry
