/*
 * Finds, hands out and closes the open viewers under one registry lock; another project's id looks
 * like an unknown one.
 */
#include "internal/server/picture/viewer/views.h"

namespace tulvo::viewer {

Views::~Views() {
  std::map<std::string, std::shared_ptr<NativeView>> all;
  {
    std::lock_guard lock(mu);
    // The map is emptied under the registry's lock, so that closing each viewer below needs its
    // own lock alone.
    all.swap(m);
  }
  for (auto& [id, v] : all) {
    std::lock_guard lock(v->mu);
    v->closed = true;
    v->close();
  }
}

std::shared_ptr<NativeView> Views::get(const std::string& id, const std::string& owner) {
  std::lock_guard lock(mu);
  auto it = m.find(id);
  if (it == m.end() || it->second->owner != owner) return nullptr;
  return it->second;
}

std::shared_ptr<NativeView> Views::take(const std::string& id, const std::string& owner) {
  std::lock_guard lock(mu);
  auto it = m.find(id);
  if (it == m.end() || it->second->owner != owner) return nullptr;
  // Moved out before the erase, so the caller's pointer keeps the viewer alive.
  auto v = std::move(it->second);
  m.erase(it);
  return v;
}

Views& ViewsOf(server::Host& h) {
  return h.PictureViewerSlot.Get<Views>([] { return new Views; });
}

}  // namespace tulvo::viewer
