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

// A clip element's time map: its points (local time, media time) and the
// local time at which the element starts.
struct Retime {
  std::vector<std::pair<double, double>> points;
  double origin = 0;
  bool backwards = false;

  // The media time at local time t; the ends hold beyond the points.
  double at(double t) const {
    if (t <= points.front().first) return points.front().second;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const auto [t0, v0] = points[i];
      const auto [t1, v1] = points[i + 1];
      if (t1 > t0 && t <= t1) return v0 + (v1 - v0) * (t - t0) / (t1 - t0);
    }
    return points.back().second;
  }
};

// Keys moved d frames earlier; of those that fall before frame 0 the last
// one stands at 0, unless a key is there already.
void shiftKeys(std::vector<engine::Key>& keys, int64_t d) {
  std::vector<engine::Key> out;
  for (engine::Key k : keys) {
    k.f -= d;
    if (k.f < 0) {
      k.f = 0;
      if (!out.empty() && out.back().f == 0)
        out.back() = k;
      else
        out.push_back(k);
    } else if (!out.empty() && out.back().f == k.f) {
      out.back() = k;
    } else {
      out.push_back(k);
    }
  }
  keys = std::move(out);
}

// The story elements of FCPXML that the walk does not read, by kind.
bool unreadStory(std::string_view name) {
  return name == "audition" || name == "live-drawing" || name == "caption" ||
         name == "mc-clip-angle";
}

struct Walker {
  Xtimeline& x;
  const FXMedia& media;
  const FXMedia& effects;
  std::vector<std::pair<size_t, Retime>> retimes;  // by the index of the clip

  bool frames(double seconds, int64_t& out) const { return FXFrames(seconds, x.Fps, out); }
  Media pathOf(std::string_view id) const;
  errs::Status walk(const FXNode& n, double at, int64_t lane, int depth);
  void title(const FXNode& it, double place, double dur, int64_t l);
  void clips(const FXNode& it, double place, double dur, double start, int64_t l);
  bool timeMap(const FXNode& el, double start, double dur, Xclip& c, Retime& r) const;
  void marker(const FXNode& it, double at, double parentStart);
  bool dissolve(std::string_view duration, double place, size_t first, size_t last);
  void filters(const FXNode& el, const std::string& name);
  bool adjustmentLayer(const FXNode& el) const;
  void refuse(std::string name, std::string_view why, Left kind = Left::other) {
    x.refused.push_back({std::move(name), std::string(why), kind});
  }
  void refuseClip(std::string name, std::string_view why) {
    refuse(std::move(name), why, Left::clip);
  }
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
  // Only a storyline's own elements follow one another; a clip's inner
  // elements are its settings and connected clips.
  const bool storyline = n.Name() == "spine";
  const double parentStart = FXTime(n.Attr("start"));
  double pos = at;
  FXNode carrier;  // the element after a transition, and its duration text
  std::string_view carried;
  FXNode pending;                           // the transition that element takes
  bool before = false, clipBefore = false;  // an element, a clip, before in the storyline
  const auto stray = [&](std::string_view why) {
    if (!pending) return;
    refuse(pending.Attr("name").empty() ? "a transition" : std::string(pending.Attr("name")), why);
    pending = {};
    carrier = {};
  };
  for (FXNode it = n.First(); it; it = it.Next()) {
    const std::string_view name = it.Name();
    const std::string_view laneText = it.Attr("lane");
    const bool connected = !laneText.empty();
    std::string_view dissolveText;
    FXNode taken;
    if (carrier && it == carrier) {
      dissolveText = carried;
      taken = pending;
      carrier = {};
      pending = {};
    }
    if (stands && !connected && name != "marker" && name != "chapter-marker") continue;
    const double off = FXTime(it.Attr("offset"));
    const double dur = FXTime(it.Attr("duration"));
    const double start = FXTime(it.Attr("start"));
    const int64_t l = connected ? laneOf(laneText) : lane;
    const double place = connected ? off + at - parentStart : pos;
    const bool inLine = storyline && !connected;
    const bool clipLike = clipElement(name) || name == "title";
    if (inLine && name != "transition" && !clipLike && !dissolveText.empty()) {
      // A dissolve needs a clip on both sides.
      pending = taken;
      stray(kTransitionIntoGap);
      dissolveText = {};
    }
    const size_t first = x.Clips.size();
    if (name == "gap") {
      if (auto st = walk(it, place, 0, depth + 1); !st) return st;
    } else if (name == "spine") {
      if (auto st = walk(it, place, l, depth + 1); !st) return st;
      continue;
    } else if (name == "title") {
      title(it, place, dur, l);
    } else if (clipElement(name)) {
      clips(it, place, dur, start, l);
    } else if (name == "transition") {
      if (inLine) {
        if (taken) {
          // Left out, it overlaps nothing.
          pos += FXTime(taken.Attr("duration"));
          pending = taken;
          stray(kTransitionAfterTransition);
        }
        pending = it;
        if (const FXNode next = it.Next()) {
          carrier = next;
          carried = it.Attr("duration");
        }
        if (!clipBefore) {
          stray(before ? kTransitionFromGap : kTransitionAtStart);
          // With nothing before it, it overlaps only what follows.
          if (!before) continue;
        }
      } else if (const FXNode next = it.Next()) {
        carrier = next;
        carried = it.Attr("duration");
        pending = it;
      }
      if (!connected) pos -= dur;
      continue;
    } else if (name == "marker" || name == "chapter-marker") {
      marker(it, at, parentStart);
      continue;
    } else {
      // In a storyline every element is a story element.
      if (unreadStory(name) || inLine)
        refuse(
            it.Attr("name").empty() ? std::string(name) : std::string(it.Attr("name")),
            "it is an element of kind " + std::string(name) + ", which this reader does not know");
      else
        continue;  // a setting of its clip, read with the clip
      // Elements read no further still take their time in the storyline.
      if (inLine) {
        before = true;
        clipBefore = false;
      }
      if (!connected) pos = place + dur;
      continue;
    }
    const size_t last = x.Clips.size();
    if (clipElement(name))
      if (auto st = walk(it, place, 0, depth + 1); !st) return st;
    if (!dissolveText.empty() && !dissolve(dissolveText, place, first, last)) {
      // The clip after it was left out, and the dissolve with it.
      pending = taken;
      stray(kTransitionIntoGap);
    }
    if (inLine) {
      before = true;
      clipBefore = name != "gap";
    }
    if (!connected) pos = place + dur;
  }
  if (pending && storyline) stray(kTransitionAtEnd);
  return {};
}

// False when no clip takes the dissolve.
bool Walker::dissolve(std::string_view duration, double place, size_t first, size_t last) {
  int64_t df = 0, from = 0;
  if (x.Clips.empty() || !frames(FXTime(duration), df) || !frames(place, from)) return false;
  bool took = false;
  // Only the element's own clips take it; its connected clips follow them.
  for (size_t i = last; i-- > first;) {
    if (x.Clips[i].At != from) continue;
    Xclip& c = x.Clips[i];
    took = true;
    c.Dissolve = df;
    // Our own record places the cut; another editor's lies mid-transition.
    c.lead = df / 2;
    if (c.whole && c.whole->at - from >= 0 && c.whole->at - from <= df) c.lead = c.whole->at - from;
    // A clip no longer than its lead keeps its head.
    if (c.lead <= 0 || c.Len <= c.lead) continue;
    // The builder moves the clip's head to the cut by lead frames of media:
    // a retimed clip's media there comes from its map, and its keys count
    // from the cut. Backwards, the head holds the last frames, so the media
    // the clip starts from stays.
    const double lead = static_cast<double>(c.lead) / x.Fps;
    for (const auto& [index, r] : retimes)
      if (index == i) {
        c.From = r.backwards ? c.From - lead : r.at(r.origin + lead) - lead;
        c.fromCut = true;
      }
    for (auto& [property, keys] : c.anim) {
      shiftKeys(keys, c.lead);
      c.fromCut = c.fromCut || !keys.empty();
    }
  }
  // A backwards clip read from the end of its media takes its tail past
  // this cut as the lowest frames; the builder trims that tail at speed 1,
  // which leaves its start in the media where it was.
  for (auto& [index, r] : retimes) {
    if (!r.backwards || index >= first) continue;
    Xclip& out = x.Clips[index];
    for (size_t i = first; i < last; ++i) {
      const Xclip& in = x.Clips[i];
      if (in.Video != out.Video || in.Track != out.Track || out.At + out.Len != from + df) continue;
      r.backwards = false;  // once
      out.From += std::fabs(out.speed) * static_cast<double>(df - in.lead) / x.Fps;
      break;
    }
  }
  return took;
}

void Walker::filters(const FXNode& el, const std::string& name) {
  for (FXNode f = el.First(); f; f = f.Next()) {
    const std::string_view kind = f.Name();
    if (kind != "filter-video" && kind != "filter-audio" && kind != "filter-video-mask") continue;
    std::string effect(f.Attr("name"));
    if (const auto e = effects.find(f.Attr("ref")); effect.empty() && e != effects.end())
      effect = e->second.Attr("name");
    if (effect.empty()) effect = kind;
    refuse(name, "its effect " + effect + " is not read");
  }
}

// An adjustment layer stands in a storyline as a title or generator of
// the effect of that name, ours or another editor's.
bool Walker::adjustmentLayer(const FXNode& el) const {
  const auto e = effects.find(el.Attr("ref"));
  if (el.Attr("ref").empty() || e == effects.end()) return false;
  const std::string name = textfmt::Lower(e->second.Attr("name"));
  const std::string uid = textfmt::Lower(e->second.Attr("uid"));
  return name == "adjustment layer" || uid == "com.tulvo.adjustment" ||
         uid.find("/adjustment layer.moti") != std::string::npos;
}

void Walker::title(const FXNode& it, double place, double dur, int64_t l) {
  Xclip c;
  c.Video = true;
  c.Track = std::max<int64_t>(l + 1, 1);
  const bool adjustment = adjustmentLayer(it);
  if (!adjustment) c.title = textfmt::TrimSpace(TextOf(it));
  if (c.title.empty() && !adjustment) c.title = it.Attr("name");
  const std::string name = it.Attr("name").empty() ? (adjustment ? "Adjustment layer" : c.title)
                                                   : std::string(it.Attr("name"));
  if (auto bad = badTimes(it)) return refuseClip(name, *bad);
  if (!frames(place, c.At)) return refuseClip(name, kNoPlace);
  if (!frames(dur, c.Len)) return refuseClip(name, kNoLength);
  if (c.Len < 1) return refuseClip(name, kUnderAFrame);
  if (c.At < 0) return refuseClip(name, kBeforeStart);
  if (auto whole = FCPWhole(it)) c.whole = std::move(*whole);
  if (adjustment) {
    c.adjustment = true;
    c.Name = name;
    // Our own layer's settings ride in its record; another editor's
    // effects on it are not read.
    if (!c.whole) filters(it, name);
    x.Clips.push_back(std::move(c));
    return;
  }
  if (auto look = fcpTitleLook(it, x)) c.look = std::move(*look);
  if (!c.whole) filters(it, name);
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
  auto refuse = [&](std::string_view why) { refuseClip(base.Name, why); };
  if (id.empty()) {
    // A clip or sync clip of no media: the elements inside it stand for it.
    if (name != "clip" && name != "sync-clip") refuse("it names no media");
    return;
  }
  if (!m.known && name == "video" && adjustmentLayer(it)) {
    Xclip c;
    c.Video = true;
    c.Track = std::max<int64_t>(l + 1, 1);
    c.Name = base.Name.empty() ? "Adjustment layer" : base.Name;
    c.adjustment = true;
    if (auto bad = badTimes(it)) return refuseClip(c.Name, *bad);
    if (!frames(place, c.At)) return refuseClip(c.Name, kNoPlace);
    if (!frames(dur, c.Len)) return refuseClip(c.Name, kNoLength);
    if (c.Len < 1) return refuseClip(c.Name, kUnderAFrame);
    if (c.At < 0) return refuseClip(c.Name, kBeforeStart);
    if (auto whole = FCPWhole(it)) c.whole = std::move(*whole);
    if (!c.whole) filters(it, c.Name);
    x.Clips.push_back(std::move(c));
    return;
  }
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
  if (auto whole = FCPWhole(it)) base.whole = std::move(*whole);
  Retime retime;
  if (!timeMap(it, start, dur, base, retime)) return refuse(kNoRetime);
  if (!frames(base.From, fromFrames)) return refuse(kNoIn);
  if (base.Len < 1) return refuse(kUnderAFrame);
  if (base.At < 0) return refuse(kBeforeStart);

  const std::string_view enable = it.Attr("srcEnable");
  const bool own = static_cast<bool>(base.whole);
  const size_t before = x.Clips.size();
  bool video = false;
  const auto add = [&](Xclip c) {
    if (!retime.points.empty()) retimes.emplace_back(x.Clips.size(), retime);
    x.Clips.push_back(std::move(c));
  };
  if (l >= 0 && m.video && enable != "audio") {
    Xclip v = base;
    v.Video = true;
    v.Track = l + 1;
    FCPVideoAdjust(it, x, v);
    add(std::move(v));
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
    add(std::move(a));
  }
  // Our own clips carry their effects in their record.
  if (!own && x.Clips.size() > before) filters(it, x.Clips.back().Name);
}

// False when the map's times make no frames. The map turns the element's
// local time, in which its start counts, into media time.
bool Walker::timeMap(const FXNode& el, double start, double dur, Xclip& c, Retime& r) const {
  const FXNode map = el.Find("timeMap");
  if (!map.First() || !map.First().Next()) return true;
  for (FXNode p = map.First(); p; p = p.Next())
    r.points.emplace_back(FXTime(p.Attr("time")), FXTime(p.Attr("value")));
  r.origin = start;
  // Our writer once counted the map from the cut, 0 to the clip's length,
  // whatever its start; its own record tells such a map apart.
  if (c.whole && r.points.front().first == 0 &&
      std::fabs(r.points.back().first - static_cast<double>(c.whole->len) / x.Fps) < 0.5 / x.Fps) {
    const int64_t head = c.whole->at - c.At;
    r.origin = head >= 0 && head <= c.Len ? -static_cast<double>(head) / x.Fps : 0;
  }
  c.From = r.at(r.origin);
  std::vector<std::pair<double, double>> slopes;  // (time of its first point, slope)
  for (size_t i = 0; i + 1 < r.points.size(); ++i) {
    const auto [t0, v0] = r.points[i];
    const auto [t1, v1] = r.points[i + 1];
    // Only what the element plays counts.
    if (!(t1 > t0) || t1 <= r.origin || t0 >= r.origin + dur) continue;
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
    } else if (const double rate = static_cast<double>(textfmt::Round(first * 1000)) / 1000;
               rate != 1) {
      c.speed = rate;
      r.backwards = rate < 0;
      // Backwards, the clip's media starts where its last frame shows.
      if (r.backwards) c.From = r.at(r.origin + dur) + 1 / x.Fps;
    }
    return true;
  }
  std::vector<engine::Key> keys;
  for (const auto& [t, s] : slopes) {
    int64_t f = 0;
    if (!frames(t - r.origin, f)) return false;
    keys.push_back({.f = f, .v = s});
  }
  shiftKeys(keys, 0);
  c.anim["speed"] = std::move(keys);
  return true;
}

void Walker::marker(const FXNode& it, double at, double parentStart) {
  engine::Marker m;
  m.name = it.Attr("value");
  if (!frames(FXTime(it.Attr("start")) + at - parentStart, m.at))
    return refuse(m.name.empty() ? "a marker" : m.name, kNoPlace);
  m.note = it.Attr("note");
  x.markers.push_back(std::move(m));
}

}  // namespace

errs::Status FXWalk(const FXNode& spine, const FXMedia& media, const FXMedia& effects,
                    Xtimeline& x) {
  return Walker{x, media, effects, {}}.walk(spine, 0, 0, 1);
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
