#include "internal/server/picture/picture_cache.h"

namespace tulvo::picture {

PictureCacheArea& PictureCacheOf(server::Proj& p) {
  return p.PictureCacheSlot.Get<PictureCacheArea>([] { return new PictureCacheArea(); });
}

}  // namespace tulvo::picture
