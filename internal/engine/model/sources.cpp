/*
 * Turns a source's frame count into a timeline's rate and looks sources up by id. At runs Len over
 * the table twice at most: once to see whether a length differs, and again to fill a new map only
 * if one does, so an unaffected table stays the same under Sources::same.
 */
#include "internal/engine/model/sources.h"

#include <cmath>

namespace tulvo::engine {

int64_t Len(const Source& s, double fps) {
  if (s.still) return kStillFrames;
  // Leaving early here also keeps the division below from meeting a zero rate.
  if (s.fps <= 0 || fps <= 0 || std::fabs(s.fps - fps) < 0.001) return s.frames;
  // The small lift keeps an exact product from falling a frame short.
  return static_cast<int64_t>(std::floor(static_cast<double>(s.frames) / s.fps * fps + 0.000001));
}

const Source* Sources::find(std::string_view id) const {
  // The map hashes std::string keys, so the view is copied into one first.
  auto it = map_->find(std::string(id));
  return it == map_->end() ? nullptr : &it->second;
}

Sources At(const Sources& sources, double fps) {
  bool changes = false;
  for (const auto& [id, s] : sources) {
    if (Len(s, fps) != s.frames) {
      changes = true;
      break;
    }
  }
  if (!changes) return sources;
  Sources::Map m;
  m.reserve(sources.size());
  for (const auto& [id, s] : sources) {
    auto& copy = m.emplace(id, s).first->second;
    copy.frames = Len(s, fps);
  }
  return Sources(std::move(m));
}

std::string BinName(const Source& s) { return s.name.empty() ? s.id : s.name; }

std::string BinName(const Sources& sources, std::string_view id) {
  const Source* s = sources.find(id);
  return s ? BinName(*s) : std::string(id);
}

bool HasVideo(const Source& s) { return !s.media.empty(); }

bool HasAudio(const Source& s) { return !s.audio.empty(); }

const Media* media(const Source& s, std::string_view key) {
  for (const Media& m : s.media)
    if (m.key == key) return &m;
  return nullptr;
}

}  // namespace tulvo::engine
