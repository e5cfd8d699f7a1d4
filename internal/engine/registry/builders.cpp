#include "internal/engine/registry/builders.h"

namespace tulvo::registry {

// The host ops come first, then media, timeline, clip, retime, transform,
// composite, grade, effect, text, motion, photo, template, audio, tracking
// and the service ops; a domain's builder joins here in that place.
const std::vector<Builder>& builders() {
  static const std::vector<Builder> order{
      appOps, timelineOps, clipOps, retimeOps, transformOps, compositeOps, gradeOps, trackingOps,
  };
  return order;
}

}  // namespace tulvo::registry
