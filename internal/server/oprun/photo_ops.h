// Still pictures made to move: layers of a photo in depth and photos dealt
// as cards, each a motion clip of a built-in starter that reads the
// pictures as its inputs.
#pragma once

#include <map>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// Whether the source's picture has clear parts to cut it out by: more than
// 1 % of its first frame, scaled to 96 × 96, less than nearly opaque.
bool cutout(const server::Server& s, const std::string& sourceID);

// photo.parallax and photo.cards.
std::map<std::string, server::OpRunner, std::less<>> photoRunners();

}  // namespace tulvo::oprun
