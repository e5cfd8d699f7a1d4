// What the page can play live: why a clip must be rendered first, and the
// picture size of live playback and of the playback render cache.
#pragma once

#include <string>
#include <utility>

#include "internal/engine/model/records.h"

namespace tulvo::render {

// Why the clip can't be played live in the page; empty when it can.
std::string HardWhy(const engine::Clip& c);

// The timeline's size with its longer side at most 1280, both sides even.
std::pair<int, int> ViewSize(const engine::Timeline& t);

}  // namespace tulvo::render
