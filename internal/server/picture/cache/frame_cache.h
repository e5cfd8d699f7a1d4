// Encoded frames kept in memory by key within a byte limit, the least
// recently used going first.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tulvo::cache {

using Bytes = std::shared_ptr<const std::string>;

class FrameCache {
 public:
  static constexpr int64_t kDefaultLimit = int64_t{192} << 20;

  // A limit of 0 or less is the default.
  explicit FrameCache(int64_t limit = 0) : limit_(limit) {}

  // The bytes under the key, shared, or none; a hit becomes the most
  // recently used.
  Bytes Load(const std::string& key);
  // Keeps the bytes (never null) under the key, dropping the least recently used to stay
  // within the limit. Bytes longer than the limit are not kept, and nothing
  // older stays under their key.
  void Store(const std::string& key, Bytes bytes);
  void Clear();
  // The stored frames' bytes.
  int64_t Size();

 private:
  struct cachedFrame {
    std::string key;
    Bytes bytes;
  };

  std::mutex mu_;
  int64_t limit_;
  int64_t size_ = 0;
  std::list<cachedFrame> order_;  // most recently used first
  std::unordered_map<std::string, std::list<cachedFrame>::iterator> items_;
};

}  // namespace tulvo::cache
