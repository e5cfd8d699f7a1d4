// The runners that read motion out of a source for the track ops: a
// tracked region, the camera's shake and a subject followed.
#pragma once

#include <map>
#include <string>

#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// track.region, track.shake and track.subject.
std::map<std::string, server::OpRunner, std::less<>> trackRunners();

}  // namespace tulvo::oprun
