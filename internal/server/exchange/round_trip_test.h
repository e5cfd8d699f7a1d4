// Comparing a timeline with what an interchange file of it builds back:
// what an import makes anew and what a format cannot carry are set aside.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"

namespace tulvo::exchange::testing {

enum class Carries {
  all,   // every record comes back
  otio,  // markers come back without their length
  edl,   // media clips' place, in-point, dissolve, speed and freeze; markers' time, colour and text
};

// The timeline with its ids, name and project fixed, its clips in track
// and place order named c1, c2 … (links follow them), its markers without
// id or author, and what the format drops cleared.
inline engine::Timeline Normal(const engine::Timeline& t, Carries carries) {
  engine::Timeline n = t;
  n.id = "tl";
  n.name = "cut";
  n.project = "p";
  std::vector<engine::Clip> clips(t.clips.begin(), t.clips.end());
  if (carries == Carries::edl) {
    // The list holds the first picture track and the sound tracks.
    std::erase_if(clips, [](const engine::Clip& c) {
      return c.src.empty() || (c.track.starts_with("V") && c.track != "V1");
    });
    for (auto& c : clips) {
      engine::Clip kept{
          .id = c.id, .track = c.track, .src = c.src, .at = c.at, .in = c.in, .len = c.len};
      kept.dissolve = c.dissolve;
      kept.speed = c.speed;
      kept.freeze = c.freeze;
      c = std::move(kept);
    }
    for (auto& tr : n.tracks) tr = {.id = tr.id, .kind = tr.kind, .name = tr.id};
  }
  std::stable_sort(clips.begin(), clips.end(), [](const engine::Clip& a, const engine::Clip& b) {
    return a.track != b.track ? a.track < b.track : a.at < b.at;
  });
  // Links are compared as the groups they make, named in clip order.
  std::map<std::string, std::string> links;
  for (size_t i = 0; i < clips.size(); ++i) {
    auto& c = clips[i];
    c.id = "c" + std::to_string(i + 1);
    if (c.link.empty()) continue;
    auto [it, added] = links.try_emplace(c.link, "l" + std::to_string(links.size() + 1));
    c.link = it->second;
  }
  n.clips = {};
  for (auto& c : clips) n.clips.push_back(std::move(c));
  for (size_t i = 0; i < n.markers.size(); ++i) {
    engine::Marker& m = n.markers.edit(i);
    m.id.clear();
    m.by.clear();
    if (carries == Carries::otio || carries == Carries::edl) m.len = 0;
    if (carries == Carries::edl) {
      // One text: the name and the note.
      m.name = m.note.empty() ? m.name : m.name + " " + m.note;
      m.note.clear();
    }
  }
  return n;
}

}  // namespace tulvo::exchange::testing
