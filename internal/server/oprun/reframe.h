// timeline.reframe: a new timeline in another frame shape or size, copied
// from a cut of this project or of another project folder, every picture
// on a video track refitted to the new frame; the cut it came from stays
// as it was. One reframe runs at a time in the whole backend.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// The reframe's runner by its op name.
std::map<std::string, server::OpRunner, std::less<>> reframeRunners();

errs::Result<server::OpOut> runReframe(server::OpCall& c);

// The timeline to copy, its id in this project (empty for another
// project's), and the warnings of bringing it here.
struct ReframeSource {
  engine::Timeline timeline;
  std::string id;
  std::vector<std::string> warnings;
};

// The timeline the call names: in this project, or in the project folder
// of its "project" argument. Compositions copied here go into copied.
errs::Result<ReframeSource> reframeSource(const server::OpCall& c, std::set<std::string>& copied);

// The listed aspect within 2 % of w/h; empty when none is.
std::string namedAspect(int64_t w, int64_t h);

// A shape for names: the listed aspect with "x" for ":" (9x16), else the
// pixels (1000x700).
std::string interchangeAspect(int64_t w, int64_t h);

}  // namespace tulvo::oprun
