// Small timelines and sources for the tests of commands and primitives.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine::testing {

inline Track trackOf(std::string id, bool lock = false) {
  Track t;
  t.kind = id.starts_with("A") ? "audio" : "video";
  t.name = id;
  t.id = std::move(id);
  t.lock = lock;
  return t;
}

inline Clip clipOn(std::string id, std::string track, int64_t at, int64_t len, int64_t in = 0,
                   std::string src = "s1") {
  Clip c;
  c.id = std::move(id);
  c.track = std::move(track);
  c.src = std::move(src);
  c.at = at;
  c.in = in;
  c.len = len;
  return c;
}

inline Clip titleOn(std::string id, std::string track, int64_t at, int64_t len,
                    std::string text = "Hello") {
  Clip c = clipOn(std::move(id), std::move(track), at, len, 0, "");
  c.title.emplace().text = std::move(text);
  return c;
}

// Tracks by id ("V…" video, "A…" audio), all unlocked; next at 100 so new
// ids are easy to tell from the fixture's.
inline Timeline timelineOf(std::vector<Track> tracks, std::vector<Clip> clips = {}) {
  Timeline t;
  t.id = "tl1";
  t.name = "Cut";
  t.fps = 25;
  t.w = 1920;
  t.h = 1080;
  t.tracks = std::move(tracks);
  t.clips = jsonform::SharedList<Clip>(std::move(clips));
  t.next = 100;
  return t;
}

inline Media mediaOf(std::string key) {
  Media m;
  m.key = std::move(key);
  m.kind = "video";
  return m;
}

// A source of the given length with a picture version "v1" and sound.
inline Source sourceOf(std::string id, int64_t frames, bool picture = true, bool sound = true) {
  Source s;
  s.name = "src " + id;
  s.id = std::move(id);
  s.frames = frames;
  s.fps = 25;
  if (picture) s.media.push_back(mediaOf("v1"));
  if (sound) s.audio = "sound.wav";
  return s;
}

inline Sources tableOf(std::initializer_list<Source> list) {
  Sources::Map m;
  for (const Source& s : list) m.emplace(s.id, s);
  return Sources(std::move(m));
}

// Clip ids in list order.
inline std::vector<std::string> idsOf(const Timeline& t) {
  std::vector<std::string> out;
  for (const Clip& c : t.clips) out.push_back(c.id);
  return out;
}

}  // namespace tulvo::engine::testing
