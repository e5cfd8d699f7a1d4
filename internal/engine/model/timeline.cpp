#include "internal/engine/model/timeline.h"

#include <algorithm>

#include "internal/engine/model/clips.h"

namespace tulvo::engine {

Timeline Clone(const Timeline& t) { return t; }

jsonform::Indirect<Motion> CloneMotion(const jsonform::Indirect<Motion>& m) { return m; }

int64_t Length(const Timeline& t) {
  int64_t n = 0;
  for (const Clip& c : t.clips) n = std::max(n, End(c));
  return n;
}

namespace {

template <class T, class List>
T* byID(List& list, std::string_view id) {
  for (auto& e : list)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

Clip* clip(Timeline& t, std::string_view id) {
  for (size_t i = 0; i < t.clips.size(); ++i)
    if (t.clips[i].id == id) return &t.clips.edit(i);
  return nullptr;
}
const Clip* clip(const Timeline& t, std::string_view id) { return byID<const Clip>(t.clips, id); }
Track* track(Timeline& t, std::string_view id) { return byID<Track>(t.tracks, id); }
const Track* track(const Timeline& t, std::string_view id) {
  return byID<const Track>(t.tracks, id);
}

std::vector<Clip*> linked(Timeline& t, std::string_view id) {
  Clip* c = clip(t, id);
  if (!c) return {};
  if (c->link.empty()) return {c};
  const std::string link = c->link;
  std::vector<Clip*> out;
  for (size_t i = 0; i < t.clips.size(); ++i)
    if (t.clips[i].link == link) out.push_back(&t.clips.edit(i));
  return out;
}

std::string newID(Timeline& t, std::string_view prefix) {
  for (;;) {
    ++t.next;
    std::string id = std::string(prefix) + std::to_string(t.next);
    if (!t.mint || t.mint->take(id)) return id;
  }
}

const Clip* TopAt(const Timeline& t, int64_t f) {
  for (auto tr = t.tracks.rbegin(); tr != t.tracks.rend(); ++tr) {
    if (tr->kind != "video" || tr->off) continue;
    for (const Clip& c : t.clips)
      if (c.track == tr->id && !c.off && !Made(c) && c.at <= f && f < End(c)) return &c;
  }
  return nullptr;
}

std::string Level(const Project& p) {
  if (p.autonomy == "plan" || p.autonomy == "edit" || p.autonomy == "all") return p.autonomy;
  return p.agent_access == "allow" ? "all" : "edit";
}

namespace {

std::string orDefault(const std::string& v, const char* fallback) {
  return v.empty() ? fallback : v;
}

}  // namespace

nlohmann::json Settings(const Project& p) {
  const std::string level = Level(p);
  return nlohmann::json{
      {"name", p.name},
      {"width", p.w},
      {"height", p.h},
      {"fps", p.fps},
      {"proxy", p.proxy == 0 ? int64_t{1280} : p.proxy},
      {"colour_space", orDefault(p.colour_space, "rec709")},
      {"working", orDefault(p.working, "rec709")},
      {"engine", orDefault(p.engine, "gpu")},
      {"ask_me", orDefault(p.ask_me, "unsure")},
      {"agent_access", level == "all" ? "allow" : "ask"},
      {"autonomy", level},
      {"recording_names", orDefault(p.recording_names, "hide")},
      {"recording_hide", p.recording_hide},
      {"recording_with", orDefault(p.recording_with, "Agent")},
  };
}

}  // namespace tulvo::engine
