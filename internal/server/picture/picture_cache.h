// The project's picture cache area: its frame cache and its playback
// render cache.
#pragma once

#include <memory>

#include "internal/server/host/host.h"
#include "internal/server/picture/cache/frame_cache.h"
#include "internal/server/picture/render_cache.h"

namespace tulvo::picture {

struct PictureCacheArea {
  cache::FrameCache Cache;              // the encoded frames the page asks for
  std::unique_ptr<renderCache> Render;  // the stretches rendered ahead for playback
};

// The project's area, made on first use in its PictureCacheSlot.
PictureCacheArea& PictureCacheOf(server::Proj& p);

}  // namespace tulvo::picture
