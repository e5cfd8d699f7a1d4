// The project's sources as the engine holds them, a table from source id to
// Source, and the accessors every caller shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/engine/model/records.h"

namespace tulvo::engine {

// What a still offers at any rate, so a clip on it always has room.
inline constexpr int64_t kStillFrames = 4194304;

// The source's length in frames at a timeline's rate.
int64_t Len(const Source& s, double fps);

// The source table. Copies share one immutable map: the engine swaps whole
// tables rather than changing one in place.
class Sources {
 public:
  using Map = std::unordered_map<std::string, Source>;

  Sources() : map_(std::make_shared<const Map>()) {}
  explicit Sources(Map m) : map_(std::make_shared<const Map>(std::move(m))) {}

  // The source with this id, or null.
  const Source* find(std::string_view id) const;
  std::size_t size() const { return map_->size(); }
  bool empty() const { return map_->empty(); }
  Map::const_iterator begin() const { return map_->begin(); }
  Map::const_iterator end() const { return map_->end(); }

  // True when both hold the very same map.
  bool same(const Sources& o) const { return map_ == o.map_; }

 private:
  std::shared_ptr<const Map> map_;
};

// The table at a timeline's rate: the same map when no source's length
// changes under Len, else a new one with those sources' frames set to Len.
Sources At(const Sources& sources, double fps);

// The name a bin shows: the name, or the id when unnamed.
std::string BinName(const Source& s);
// That source's BinName; the id itself when no source has it.
std::string BinName(const Sources& sources, std::string_view id);

bool HasVideo(const Source& s);
bool HasAudio(const Source& s);

// The first Media entry with this key, or null.
const Media* media(const Source& s, std::string_view key);

}  // namespace tulvo::engine
