// The project's picture cache area: its frame cache.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/picture/cache/frame_cache.h"

namespace tulvo::picture {

struct PictureCacheArea {
  cache::FrameCache Cache;  // the encoded frames the page asks for
};

// The project's area, made on first use in its PictureCacheSlot.
PictureCacheArea& PictureCacheOf(server::Proj& p);

}  // namespace tulvo::picture
