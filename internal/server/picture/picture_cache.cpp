/*
 * Fills the project's slot with an area whose render cache is tied to that project and its host.
 */
#include "internal/server/picture/picture_cache.h"

namespace tulvo::picture {

PictureCacheArea& PictureCacheOf(server::Proj& p) {
  return p.PictureCacheSlot.Get<PictureCacheArea>([&p] {
    auto* area = new PictureCacheArea();
    area->Render = NewRenderCache(server::Server{p.View.host, &p});
    return area;
  });
}

}  // namespace tulvo::picture
