#include "internal/text/layout_cache.h"

#include <utility>

#include "internal/text/layout.h"

namespace tulvo::text {

SetCache::SetCache(Lay lay, std::size_t capacity) : lay_(std::move(lay)), capacity_(capacity) {}

errs::Result<SetRef> SetCache::Of(const engine::Title& t, int w, int h) {
  std::string key = titleKey(t, w, h);
  {
    std::lock_guard lock(setMu);
    if (auto hit = setsLRU.find(key); hit != setsLRU.end()) return hit->second;
  }
  auto laid = lay_(t, w, h);
  if (!laid) return laid.error();
  auto set = std::make_shared<const titleSet>(std::move(*laid));
  std::lock_guard lock(setMu);
  auto [at, fresh] = setsLRU.insert_or_assign(key, set);
  // A key stored twice by tasks that missed together keeps its first place,
  // so the cache still holds as many sets as it has keys.
  if (!fresh) return SetRef(set);
  setKeys.push_back(std::move(key));
  if (setKeys.size() > capacity_) {
    setsLRU.erase(setKeys.front());
    setKeys.pop_front();
  }
  return SetRef(set);
}

errs::Result<SetRef> SetOf(const engine::Title& t, int w, int h) {
  static SetCache sets([](const engine::Title& title, int width, int height) {
    return layTitle(title, width, height);
  });
  return sets.Of(t, w, h);
}

}  // namespace tulvo::text
