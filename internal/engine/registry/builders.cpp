#include "internal/engine/registry/builders.h"

namespace tulvo::registry {

// The host ops come first, then media, timeline, clip, retime, transform,
// composite, grade, effect, text, motion, photo, template, audio, tracking
// and the service ops (analyse, check, deliver, interchange, project, then
// grade's gallery, match and CDL); a domain's builder joins here in that
// place.
const std::vector<Builder>& builders() {
  static const std::vector<Builder> order{
      appOps,         mediaOps,   timelineOps,     clipOps,    retimeOps, transformOps,
      compositeOps,   gradeOps,   effectOps,       textOps,    motionOps, photoOps,
      templateOps,    audioOps,   trackingOps,     analyseOps, checkOps,  deliverOps,
      interchangeOps, projectOps, gradeServiceOps,
  };
  return order;
}

}  // namespace tulvo::registry
