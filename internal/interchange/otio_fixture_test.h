// Small timelines and sources for the OTIO tests.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/interchange/otio_write.h"

namespace tulvo::interchange::testing {

// Both URLs are relative paths made from the id: "s1" gives "media/s1.mov" and "media/s1.wav",
// which the lookup in project() places under "/proj/".
inline engine::Source source(std::string id, int64_t frames, double fps) {
  engine::Source s;
  s.id = id;
  s.name = "Source " + id;
  s.frames = frames;
  s.fps = fps;
  s.media.push_back({.key = "plate", .label = "Camera", .url = "media/" + id + ".mov"});
  s.audio = "media/" + id + ".wav";
  return s;
}

// A clip that leaves out its in point starts at source frame 1000, so it differs from a clip at
// the head of its source.
inline engine::Clip clip(std::string id, std::string track, std::string src, int64_t at,
                         int64_t len, int64_t in = 1000) {
  engine::Clip c;
  c.id = std::move(id);
  c.track = std::move(track);
  c.src = std::move(src);
  c.at = at;
  c.len = len;
  c.in = in;
  return c;
}

// The start is in frames, so its time depends on fps: 90000 is one hour at 25 but 3750 s at 24.
inline engine::Timeline timeline(double fps) {
  engine::Timeline t;
  t.id = "tl1";
  t.name = "Cut";
  t.project = "p1";
  t.fps = fps;
  t.w = 1920;
  t.h = 1080;
  t.start = 90000;
  t.updated = "2026-12-29T10:00:00Z";
  t.tracks = {{.id = "V1", .kind = "video", .name = "Picture"},
              {.id = "V2", .kind = "video", .name = "Over"},
              {.id = "A1", .kind = "audio", .name = "Dialogue"}};
  return t;
}

// An absolute path comes back as it is, a relative one under "/proj/".
inline ProjectFiles project(engine::Sources::Map sources) {
  return {engine::Sources(std::move(sources)), [](std::string_view p) {
            return p.starts_with("/") ? std::string(p) : "/proj/" + std::string(p);
          }};
}

// The items of a track of a written document, by the track's place.
inline const nlohmann::json& items(const nlohmann::json& doc, size_t track) {
  // at() throws on a missing key or a place past the end, so a misshapen document fails the test
  // there.
  return doc.at("tracks").at("children").at(track).at("children");
}

}  // namespace tulvo::interchange::testing
