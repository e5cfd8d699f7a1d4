#include "internal/interchange/fcpxml_walk.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/engine/model/timeline.h"
#include "internal/interchange/fcpxml_adjust.h"
#include "internal/interchange/fcpxml_time.h"
#include "internal/interchange/fcpxml_titles.h"
#include "internal/interchange/file_url.h"
#include "internal/interchange/otio_read.h"
#include "internal/jsonform/record.h"
#include "internal/textfmt/base64.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

namespace {

bool clipElement(std::string_view name) {
  return name == "asset-clip" || name == "clip" || name == "video" || name == "audio" ||
         name == "ref-clip" || name == "sync-clip" || name == "mc-clip";
}

// A lane's number; 0 when it is not a whole number a track can carry.
int64_t laneOf(std::string_view s) {
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v > jsonform::kMaxInt ||
      v < -jsonform::kMaxInt)
    return 0;
  return v;
}

struct Media {
  std::string path, name;
  bool video = false, audio = false;
  bool known = false;     // the file lists it
  bool compound = false;  // a compound clip's media, read no further
};

// The sound clip that played inside a picture clip's element: the
// picture's source and timing, none of its picture's work.
engine::Clip soundOf(const engine::Clip& picture) {
  engine::Clip c;
  c.id = picture.id;
  c.track = "A1";
  c.src = picture.src;
  c.at = picture.at;
  c.in = picture.in;
  c.len = picture.len;
  c.link = picture.link;
  c.off = picture.off;
  c.speed = picture.speed;
  c.freeze = picture.freeze;
  c.held_from = picture.held_from;
  if (const auto speed = picture.anim.find("speed"); speed != picture.anim.end())
    c.anim.insert(*speed);
  return c;
}

constexpr std::string_view kNoRetime = "its retiming is no time a timeline can hold";

// Why the element's own times name no time, if one does not.
std::optional<std::string_view> badTimes(const FXNode& it) {
  if (!FXTimeOf(it.Attr("duration"))) return kNoLength;
  if (!FXTimeOf(it.Attr("offset"))) return kNoPlace;
  if (!FXTimeOf(it.Attr("start"))) return kNoIn;
  return std::nullopt;
}

struct Walker {
  Xtimeline& x;
  const FXMedia& media;

  bool frames(double seconds, int64_t& out) const { return FXFrames(seconds, x.Fps, out); }
  Media pathOf(std::string_view id) const;
  errs::Status walk(const FXNode& n, double at, int64_t lane, int depth);
  void title(const FXNode& it, double place, double dur, int64_t l);
  void clips(const FXNode& it, double place, double dur, double start, int64_t l);
  bool timeMap(const FXNode& el, Xclip& c) const;
  void marker(const FXNode& it, double at, double parentStart);
  void dissolve(std::string_view duration, double place);
};

Media Walker::pathOf(std::string_view id) const {
  const auto it = media.find(id);
  if (id.empty() || it == media.end()) return {};
  const FXNode& r = it->second;
  std::string_view src = r.Attr("src");
  if (src.empty()) src = r.Find("media-rep").Attr("src");
  // Media paths on this system are POSIX ones.
  return {.path = FileOfOS(src, "linux"),
          .name = std::string(r.Attr("name")),
          .video = r.Attr("hasVideo") == "1",
          .audio = r.Attr("hasAudio") == "1",
          .known = true,
          .compound = r.Name() == "media"};
}

errs::Status Walker::walk(const FXNode& n, double at, int64_t lane, int depth) {
  if (depth > kMaxStacks)
    return errs::Error("this FCPXML file nests its storylines deeper than " +
                       std::to_string(kMaxStacks) + " levels");
  // A clip or sync clip already stands for the lane-less elements inside it.
  const bool stands = n.Name() == "clip" || n.Name() == "sync-clip";
  const double parentStart = FXTime(n.Attr("start"));
  double pos = at;
  FXNode carrier;  // the element after a transition, and its duration text
  std::string_view carried;
  for (FXNode it = n.First(); it; it = it.Next()) {
    const std::string_view name = it.Name();
    const std::string_view laneText = it.Attr("lane");
    const bool connected = !laneText.empty();
    std::string_view dissolveText;
    if (carrier && it == carrier) {
      dissolveText = carried;
      carrier = {};
    }
    if (stands && !connected && name != "marker" && name != "chapter-marker") continue;
    const double off = FXTime(it.Attr("offset"));
    const double dur = FXTime(it.Attr("duration"));
    const double start = FXTime(it.Attr("start"));
    const int64_t l = connected ? laneOf(laneText) : lane;
    const double place = connected ? off + at - parentStart : pos;
    if (name == "gap") {
      if (auto st = walk(it, place, 0, depth + 1); !st) return st;
    } else if (name == "spine") {
      if (auto st = walk(it, place, l, depth + 1); !st) return st;
      continue;
    } else if (name == "title") {
      title(it, place, dur, l);
    } else if (clipElement(name)) {
      clips(it, place, dur, start, l);
      if (auto st = walk(it, place, 0, depth + 1); !st) return st;
    } else if (name == "transition") {
      if (const FXNode next = it.Next()) {
        carrier = next;
        carried = it.Attr("duration");
      }
      if (!connected) pos -= dur;
      continue;
    } else if (name == "marker" || name == "chapter-marker") {
      marker(it, at, parentStart);
      continue;
    } else {
      // Elements read no further still take their time in the storyline.
      if (!connected) pos = place + dur;
      continue;
    }
    if (!dissolveText.empty()) dissolve(dissolveText, place);
    if (!connected) pos = place + dur;
  }
  return {};
}

void Walker::dissolve(std::string_view duration, double place) {
  int64_t df = 0, from = 0;
  if (x.Clips.empty() || !frames(FXTime(duration), df) || !frames(place, from)) return;
  for (auto c = x.Clips.rbegin(); c != x.Clips.rend() && c->At == from; ++c) {
    c->Dissolve = df;
    // Our own record places the cut; another editor's lies mid-transition.
    c->lead = df / 2;
    if (c->whole && c->whole->at - from >= 0 && c->whole->at - from <= df)
      c->lead = c->whole->at - from;
  }
}

void Walker::title(const FXNode& it, double place, double dur, int64_t l) {
  Xclip c;
  c.Video = true;
  c.Track = std::max<int64_t>(l + 1, 1);
  c.title = textfmt::TrimSpace(TextOf(it));
  if (c.title.empty()) c.title = it.Attr("name");
  auto refuse = [&](std::string_view why) {
    x.refused.push_back(
        {it.Attr("name").empty() ? c.title : std::string(it.Attr("name")), std::string(why)});
  };
  if (auto bad = badTimes(it)) return refuse(*bad);
  if (!frames(place, c.At)) return refuse(kNoPlace);
  if (!frames(dur, c.Len)) return refuse(kNoLength);
  if (c.Len < 1) return refuse(kUnderAFrame);
  if (c.At < 0) return refuse(kBeforeStart);
  if (auto whole = FCPWhole(it)) c.whole = std::move(*whole);
  if (auto look = fcpTitleLook(it, x)) c.look = std::move(*look);
  x.Clips.push_back(std::move(c));
}

void Walker::clips(const FXNode& it, double place, double dur, double start, int64_t l) {
  const std::string_view name = it.Name();
  std::string_view id = it.Attr("ref");
  if (name == "clip" || name == "sync-clip") {
    FXNode inner = it.Find("video");
    if (!inner) inner = it.Find("asset-clip");
    if (!inner) inner = it.Find("audio");
    if (inner) id = inner.Attr("ref");
  }
  Media m = pathOf(id);
  if (name == "audio") m.video = false;
  if (name == "video") m.audio = false;

  Xclip base;
  base.Path = std::move(m.path);
  base.Name = it.Attr("name").empty() ? m.name : std::string(it.Attr("name"));
  base.From = start;
  auto refuse = [&](std::string_view why) { x.refused.push_back({base.Name, std::string(why)}); };
  if (id.empty()) return;  // names no media: its inner elements stand for it
  if (!m.known && name == "video")
    if (auto whole = FCPWhole(it); whole && whole->motion) {
      // Our own motion graphic, standing in its place as a generator.
      Xclip c;
      c.Video = true;
      c.Track = std::max<int64_t>(l + 1, 1);
      c.Name = base.Name;
      if (auto bad = badTimes(it)) return refuse(*bad);
      if (!frames(place, c.At)) return refuse(kNoPlace);
      if (!frames(dur, c.Len)) return refuse(kNoLength);
      if (c.Len < 1) return refuse(kUnderAFrame);
      if (c.At < 0) return refuse(kBeforeStart);
      c.motion = engine::CloneMotion(whole->motion);
      c.motion->inputs.clear();
      c.whole = std::move(*whole);
      x.Clips.push_back(std::move(c));
      return;
    }
  if (!m.known) return refuse("it names media the file does not list");
  if (m.compound) return refuse("it is a compound clip, whose inside is not read");
  if (!m.video && !m.audio) return refuse("its media has neither picture nor sound");
  int64_t fromFrames = 0;  // only checked: From stays in seconds
  if (auto bad = badTimes(it)) return refuse(*bad);
  if (!frames(place, base.At)) return refuse(kNoPlace);
  if (!frames(dur, base.Len)) return refuse(kNoLength);
  if (!timeMap(it, base)) return refuse(kNoRetime);
  if (!frames(base.From, fromFrames)) return refuse(kNoIn);
  if (base.Len < 1) return refuse(kUnderAFrame);
  if (base.At < 0) return refuse(kBeforeStart);
  if (auto whole = FCPWhole(it)) base.whole = std::move(*whole);

  const std::string_view enable = it.Attr("srcEnable");
  bool video = false;
  if (l >= 0 && m.video && enable != "audio") {
    Xclip v = base;
    v.Video = true;
    v.Track = l + 1;
    FCPVideoAdjust(it, x, v);
    x.Clips.push_back(std::move(v));
    video = true;
  }
  if (m.audio && enable != "video") {
    Xclip a = std::move(base);
    a.Track = l >= 0 ? 1 : -l;
    a.linked = video;
    a.gain = FCPGain(it);
    // One element for both carries the picture's record alone; its
    // sound clip had no settings of its own, so it takes only the timing.
    if (video && a.whole) a.whole = soundOf(*a.whole);
    x.Clips.push_back(std::move(a));
  }
}

// False when the map's times make no frames.
bool Walker::timeMap(const FXNode& el, Xclip& c) const {
  const FXNode map = el.Find("timeMap");
  if (!map.First() || !map.First().Next()) return true;
  std::vector<std::pair<double, double>> points;
  for (FXNode p = map.First(); p; p = p.Next())
    points.emplace_back(FXTime(p.Attr("time")), FXTime(p.Attr("value")));
  c.From = points.front().second;
  std::vector<std::pair<double, double>> slopes;  // (time of its first point, slope)
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const auto [t0, v0] = points[i];
    const auto [t1, v1] = points[i + 1];
    if (!(t1 > t0)) continue;
    const double s = (v1 - v0) / (t1 - t0);
    if (!std::isfinite(s)) return false;
    slopes.emplace_back(t0, s);
  }
  if (slopes.empty()) return true;
  const double first = slopes.front().second;
  const bool steady = std::all_of(slopes.begin(), slopes.end(), [&](const auto& s) {
    return std::fabs(s.second - first) < 0.001;
  });
  if (steady) {
    if (first == 0) {
      c.freeze = true;
    } else if (const double r = static_cast<double>(textfmt::Round(first * 1000)) / 1000; r != 1) {
      c.speed = r;
      if (r < 0) c.From = points.back().second + 1 / x.Fps;
    }
    return true;
  }
  std::vector<engine::Key>& keys = c.anim["speed"];
  for (const auto& [t, s] : slopes) {
    int64_t f = 0;
    if (!frames(t, f)) return false;
    keys.push_back({.f = f, .v = s});
  }
  return true;
}

void Walker::marker(const FXNode& it, double at, double parentStart) {
  engine::Marker m;
  if (!frames(FXTime(it.Attr("start")) + at - parentStart, m.at)) return;
  m.name = it.Attr("value");
  m.note = it.Attr("note");
  x.markers.push_back(std::move(m));
}

}  // namespace

errs::Status FXWalk(const FXNode& spine, const FXMedia& media, Xtimeline& x) {
  return Walker{x, media}.walk(spine, 0, 0, 1);
}

std::optional<engine::Clip> FCPWhole(const FXNode& el) {
  for (FXNode md = el.Child("metadata").First(); md; md = md.Next()) {
    if (md.Attr("key") != "com.tulvo.clip") continue;
    const auto bytes = textfmt::FromBase64(md.Attr("value"));
    engine::Clip c;
    if (!bytes || !jsonform::fromJSON(*bytes, c)) return std::nullopt;
    return c;
  }
  return std::nullopt;
}

}  // namespace tulvo::interchange
