/*
 * Keeps a list in order of use and a map from key to list node, with size_ as the sum of the
 * lengths in the list. Each method holds the lock throughout, so the three change together.
 */
#include "internal/server/picture/cache/frame_cache.h"

namespace tulvo::cache {

Bytes FrameCache::Load(const std::string& key) {
  std::lock_guard lock(mu_);
  auto it = items_.find(key);
  if (it == items_.end()) return nullptr;
  // splice relinks the node without copying it, so the iterator in items_ stays valid.
  order_.splice(order_.begin(), order_, it->second);
  return it->second->bytes;
}

void FrameCache::Store(const std::string& key, Bytes bytes) {
  std::lock_guard lock(mu_);
  const int64_t limit = limit_ > 0 ? limit_ : kDefaultLimit;
  const int64_t length = int64_t(bytes->size());
  if (auto it = items_.find(key); it != items_.end()) {
    size_ -= int64_t(it->second->bytes->size());
    order_.erase(it->second);
    items_.erase(it);
  }
  // Too large to keep: the frame drawn before under the key is stale, so it
  // went above.
  if (length > limit) return;
  order_.push_front({key, std::move(bytes)});
  items_[key] = order_.begin();
  size_ += length;
  // The new frame is at the front and fits by itself, so the loop ends before reaching it.
  while (size_ > limit) {
    const cachedFrame& last = order_.back();
    size_ -= int64_t(last.bytes->size());
    // last refers into the list, so its key has to be used before pop_back.
    items_.erase(last.key);
    order_.pop_back();
  }
}

void FrameCache::Clear() {
  std::lock_guard lock(mu_);
  order_.clear();
  items_.clear();
  size_ = 0;
}

int64_t FrameCache::Size() {
  std::lock_guard lock(mu_);
  return size_;
}

}  // namespace tulvo::cache
