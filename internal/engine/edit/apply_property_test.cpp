// Random small timelines and random batches of the editing commands, checked
// against what every batch must keep: all or nothing, the rules after
// success, the refusal's form, the id counter, and copies that share
// nothing but the proposal's id reservation. Seeds are fixed; a failure
// prints the seed, the timeline and the batch so it can be replayed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/commands.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;

// splitmix64: the same numbers on every platform and standard library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  // lo to hi, both ends included.
  int64_t in(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  bool chance(int percent) { return in(1, 100) <= percent; }
  template <class List>
  const typename List::value_type& pick(const List& v) {
    return v[static_cast<size_t>(in(0, static_cast<int64_t>(v.size()) - 1))];
  }

 private:
  uint64_t s_;
};

// The project's sources: long and short footage, two picture versions, a
// still, sound only, picture only, and footage at twice the timeline's rate;
// two of them know their picture's size.
const Sources& sources() {
  static const Sources table = [] {
    Source two = sourceOf("s2", 120);
    two.media.push_back(mediaOf("v2"));
    two.w = 1440;
    two.h = 1080;
    Source still = sourceOf("still", 1, true, false);
    still.still = true;
    Source fast = sourceOf("fast", 400);
    fast.fps = 50;
    fast.w = 3840;
    fast.h = 2160;
    return tableOf({sourceOf("s1", 300), two, still, sourceOf("snd", 200, false, true),
                    sourceOf("pic", 80, true, false), fast});
  }();
  return table;
}

const std::vector<std::string> kPictureSources{"s1", "s2", "pic", "fast"};
const std::vector<std::string> kSoundSources{"s1", "s2", "snd", "fast"};

// Source lengths at the timeline's 25 fps.
int64_t framesOf(const std::string& src) {
  static const Sources at = At(sources(), 25);
  const Source* s = at.find(src);
  return s ? s->frames : 0;
}

bool fits(const Timeline& t, const std::string& track, int64_t at, int64_t len) {
  return std::none_of(t.clips.begin(), t.clips.end(), [&](const Clip& c) {
    return c.track == track && c.at < at + len && at < c.at + c.len;
  });
}

struct Counter {
  int64_t n = 0;
  std::string id(const char* prefix) { return prefix + std::to_string(++n); }
};

// A source clip that plays inside its source, at a random speed, ramp or
// freeze; a plain one when the speed would run past the source's end.
Clip sourceClip(Rng& r, Counter& ids, const std::string& track, int64_t at, int64_t len,
                const std::string& src) {
  Clip c = clipOn(ids.id("c"), track, at, len, 0, src);
  if (track.starts_with("V") && src != "snd") c.media = r.chance(20) && src == "s2" ? "v2" : "v1";
  const int kind = static_cast<int>(r.in(1, 100));
  if (kind <= 40) {
    c.speed = r.pick(std::vector<double>{1, 2, 0.5, 1.5, -1, -2, -0.5});
  } else if (kind <= 52) {
    c.anim["speed"] = {Key{0, r.pick(std::vector<double>{0.5, 1, 2}), ""},
                       Key{len / 2, r.pick(std::vector<double>{0.5, 1, 3, -1}), "in"}};
  } else if (kind <= 57) {
    c.freeze = true;
  }
  if (r.chance(15)) c.anim["opacity"] = {Key{0, 0, ""}, Key{len - 1, 1, ""}};
  if (r.chance(15)) c.fade_in = r.in(1, len);
  if (r.chance(15)) c.fade_out = r.in(1, len);
  if (r.chance(10)) c.dissolve = r.in(1, 10);
  const int64_t frames = framesOf(src);
  if (Span(c) > frames) {
    c.speed = 0;
    c.anim.erase("speed");
    c.len = std::min(c.len, frames);
  }
  c.in = r.in(0, frames - Span(c));
  // A ramp that turns back shows frames before its in: start it late enough
  // that those frames are there.
  if (Ramped(c)) {
    const auto before = static_cast<int64_t>(std::ceil(-rampExtent(c).lowest));
    c.in = std::min(std::max(c.in, before), std::max<int64_t>(0, frames - Span(c)));
  }
  // Every fourth clip of s1 or s2 is a multicam clip of both (every eighth
  // with the still too), the other camera a few frames off; nothing is
  // drawn for it, so the other cases stay as they were.
  if (ids.n % 4 == 0 && (src == "s1" || src == "s2")) {
    c.angles = {Angle{src, 0, ""}, Angle{src == "s1" ? "s2" : "s1", ids.n % 9 - 4, ""}};
    if (ids.n % 8 == 0) c.angles.push_back(Angle{"still", 0, ""});
  }
  return c;
}

Clip madeClip(Rng& r, Counter& ids, const std::string& track, int64_t at, int64_t len) {
  Clip c = clipOn(ids.id("c"), track, at, len, r.chance(20) ? -r.in(1, 5) : 0, "");
  switch (r.in(0, 2)) {
    case 0: {
      Title& title = c.title.emplace();
      title.text = r.chance(30) ? "A title far longer than forty characters, cut short" : "Hello";
      title.size = 0.08;
      title.color = "#ffffff";
      break;
    }
    case 1: {
      Motion& m = c.motion.emplace();
      m.name = "lower";
      m.params["label"] = "Ana";
      m.keys["x"] = {Key{0, 0, ""}, Key{len, 1, ""}};
      break;
    }
    default:
      c.adjustment = true;
  }
  return c;
}

// A timeline of one to three video tracks and one or two audio tracks,
// some locked, with touching and spaced clips, linked picture-and-sound
// groups, titles, motion clips, adjustment layers, stills and markers.
Timeline randomTimeline(Rng& r) {
  std::vector<Track> tracks;
  const int64_t video = r.in(1, 3), audio = r.in(1, 2);
  for (int64_t i = 1; i <= video; ++i) tracks.push_back(trackOf("V" + std::to_string(i)));
  for (int64_t i = 1; i <= audio; ++i) tracks.push_back(trackOf("A" + std::to_string(i)));
  for (Track& tr : tracks) tr.lock = r.chance(15);
  Timeline t = timelineOf(tracks);
  Counter ids;

  for (const Track& tr : tracks) {
    int64_t at = r.in(0, 20);
    for (int64_t n = r.in(0, 5); n > 0; --n) {
      const int64_t len = r.in(1, 60);
      if (tr.kind == "video" && r.chance(20)) {
        t.clips.push_back(madeClip(r, ids, tr.id, at, len));
      } else if (tr.kind == "video" && r.chance(10)) {
        t.clips.push_back(sourceClip(r, ids, tr.id, at, len, "still"));
      } else {
        const std::string& src = r.pick(tr.kind == "video" ? kPictureSources : kSoundSources);
        t.clips.push_back(sourceClip(r, ids, tr.id, at, len, src));
        if (r.chance(5)) t.clips.back().src = "gone";  // a source since removed
      }
      at = t.clips.back().at + t.clips.back().len + (r.chance(40) ? 0 : r.in(1, 15));
    }
  }

  // Sound partners under picture clips of sources with sound, now and then
  // a second one on another audio track.
  const size_t placed = t.clips.size();
  for (size_t i = 0; i < placed; ++i) {
    const Clip c = t.clips[i];
    if (!c.track.starts_with("V") || Made(c) || c.src == "still" || c.src == "pic" ||
        c.src == "gone" || !r.chance(50))
      continue;
    std::string link;
    for (const Track& tr : tracks) {
      if (tr.kind != "audio" || !fits(t, tr.id, c.at, c.len) || (!link.empty() && !r.chance(30)))
        continue;
      if (link.empty()) {
        link = ids.id("l");
        t.clips.edit(i).link = link;
      }
      Clip sound = t.clips[i];
      sound.id = ids.id("c");
      sound.track = tr.id;
      sound.media.clear();
      t.clips.push_back(sound);
    }
  }

  for (int64_t n = r.in(0, 4); n > 0; --n) {
    Marker m;
    m.id = ids.id("m");
    m.at = r.in(0, Length(t) + 10);
    m.name = "note";
    t.markers.push_back(m);
  }
  normalize(t);
  t.next = ids.n + r.in(0, 3);
  return t;
}

// Whole numbers of a command read from outside never pass kMaxInt, so the
// extremes stop there.
const std::vector<int64_t> kExtremes{-jsonform::kMaxInt, jsonform::kMaxInt, -jsonform::kMaxInt + 1,
                                     jsonform::kMaxInt - 1};

// Frames worth naming: clip edges and markers, a frame either side, and
// now and then a frame far off or an extreme one.
int64_t frameOf(Rng& r, const Timeline& t) {
  if (r.chance(3)) return r.pick(kExtremes);
  if (r.chance(10) || t.clips.empty()) return r.in(-5, Length(t) + 20);
  const Clip& c = r.pick(t.clips);
  const int64_t base = r.chance(50) ? c.at : c.at + c.len;
  return base + (r.chance(50) ? 0 : r.in(-3, 3)) + (r.chance(20) ? c.len / 2 : 0);
}

int64_t deltaOf(Rng& r) {
  if (r.chance(3)) return r.pick(kExtremes);
  if (r.chance(10)) return r.in(-400, 400);
  return r.in(-30, 30);
}

std::string clipOf(Rng& r, const Timeline& t) {
  if (t.clips.empty() || r.chance(6)) return r.pick(std::vector<std::string>{"c999", "", "C1"});
  return r.pick(t.clips).id;
}

std::string trackName(Rng& r, const Timeline& t, bool allowEmpty) {
  if (allowEmpty && r.chance(30)) return "";
  if (r.chance(8)) return r.pick(std::vector<std::string>{"V9", "a1", "none"});
  return r.pick(t.tracks).id;
}

std::vector<std::string> tracksOf(Rng& r, const Timeline& t) {
  std::vector<std::string> out;
  if (r.chance(50)) return out;
  for (int64_t n = r.in(1, 3); n > 0; --n) out.push_back(trackName(r, t, false));
  return out;
}

std::string destOf(Rng& r, const Timeline& t) {
  if (r.chance(40)) return "";
  if (r.chance(15)) return r.pick(std::vector<std::string>{"none", "NONE", "-"});
  return trackName(r, t, false);
}

// Every command of the command list, so one the generator cannot fill
// fails the tally below.
const std::vector<std::string> kCommands = [] {
  std::vector<std::string> names;
  for (const OpDoc& cmd : Ops()) names.push_back(cmd.Name);
  return names;
}();

// Commands that change tracks or markers, or that may change clips of
// locked tracks (locks are not looked at, links break across tracks, or a
// new rate converts every clip).
const std::set<std::string> kTrackCommands{
    "track_add", "track_remove", "track_set",   "track_restore", "adjustment",
    "title",     "solid",        "motion_clip", "transition",    "paste"};
const std::set<std::string> kMarkerCommands{"marker", "marker_set", "marker_delete"};
const std::set<std::string> kLockBlind{"link",          "unlink",       "restore",      "track_set",
                                       "track_restore", "track_remove", "timeline_set", "angle"};

// One command of the table with fields mostly drawn from the timeline,
// sometimes beside the point or out of range; now and then a name that is
// no command at all.
Op randomOp(Rng& r, const Timeline& t) {
  Op op;
  op.op = r.chance(2) ? r.pick(std::vector<std::string>{"Trim", "", "bogus"}) : r.pick(kCommands);
  auto src = [&] {
    if (r.chance(5)) return std::string(r.pick(std::vector<std::string>{"nosuch", ""}));
    return r.pick(std::vector<std::string>{"s1", "s2", "still", "snd", "pic", "fast"});
  };
  auto media = [&] { return r.pick(std::vector<std::string>{"", "", "", "v1", "v2", "v7"}); };
  if (op.op == "insert" || op.op == "overwrite") {
    op.src = src();
    op.media = media();
    const int64_t frames = std::max<int64_t>(1, framesOf(op.src));
    op.len = r.chance(8) ? r.in(-2, 0) : r.in(1, std::min<int64_t>(frames, 60));
    op.in = r.chance(8) ? r.in(-5, frames + 5) : r.in(0, std::max<int64_t>(0, frames - op.len));
    op.at = frameOf(r, t);
    op.v = destOf(r, t);
    op.a = destOf(r, t);
  } else if (op.op == "replace") {
    op.clip = clipOf(r, t);
    op.src = src();
    op.media = media();
    op.in = r.chance(10) ? r.in(-5, 400) : r.in(0, 60);
  } else if (op.op == "lift" || op.op == "extract") {
    op.from = frameOf(r, t);
    op.to = r.chance(80) ? plus(op.from, r.in(1, 40)) : frameOf(r, t);
    op.tracks = tracksOf(r, t);
  } else if (op.op == "delete") {
    if (r.chance(70)) op.clip = clipOf(r, t);
    for (int64_t n = r.chance(40) ? r.in(1, 3) : 0; n > 0; --n) op.clips.push_back(clipOf(r, t));
    op.ripple = r.chance(50);
  } else if (op.op == "trim") {
    op.clip = clipOf(r, t);
    op.edge = r.chance(5) ? r.pick(std::vector<std::string>{"", "Head", "middle"})
                          : r.pick(std::vector<std::string>{"head", "tail"});
    op.delta = deltaOf(r);
    op.ripple = r.chance(40);
  } else if (op.op == "roll" || op.op == "slip" || op.op == "slide") {
    op.clip = clipOf(r, t);
    op.delta = deltaOf(r);
  } else if (op.op == "split") {
    op.at = frameOf(r, t);
    op.tracks = tracksOf(r, t);
  } else if (op.op == "hold") {
    op.clip = clipOf(r, t);
    const Clip* c = clip(t, op.clip);
    op.at = c && r.chance(80) ? c->at + r.in(0, c->len - 1) : frameOf(r, t);
    op.len = r.chance(50) ? 0 : r.chance(90) ? r.in(1, 30) : r.in(-3, -1);
  } else if (op.op == "move") {
    op.clip = clipOf(r, t);
    op.at = r.chance(50) ? frameOf(r, t) : r.in(0, Length(t) + 30);
    op.track = trackName(r, t, true);
  } else if (op.op == "land") {
    op.clip = clipOf(r, t);
    const Clip* c = clip(t, op.clip);
    op.at = c && r.chance(80) ? c->at + r.in(0, c->len - 1) : frameOf(r, t);
    op.in = r.chance(85) ? r.in(0, 300) : r.in(-20, 0);
  } else if (op.op == "marker") {
    op.at = frameOf(r, t);
    op.len = r.in(-3, 30);
    if (r.chance(70)) op.name = "cue";
    if (r.chance(40)) op.note = "a note";
    if (r.chance(30)) op.agent = r.chance(50);
  } else if (op.op == "marker_set" || op.op == "marker_delete") {
    op.marker = !t.markers.empty() && r.chance(80) ? r.pick(t.markers).id : "m999";
    op.at = r.chance(40) ? 0 : frameOf(r, t);
    if (r.chance(50)) op.name = "moved";
    if (r.chance(30)) op.agent = true;
  } else if (op.op == "track_add") {
    op.kind = r.pick(std::vector<std::string>{"video", "audio", "video", "audio", "Video", ""});
  } else if (op.op == "track_remove") {
    op.track = trackName(r, t, false);
  } else if (op.op == "track_set") {
    op.track = trackName(r, t, false);
    if (r.chance(30)) op.solo = r.chance(50);
    if (r.chance(30)) op.pan = r.pick(std::vector<double>{-1.5, -1, 0, 0.3, 1, 1.01});
    if (r.chance(30)) op.lock = r.chance(50);
    if (r.chance(20)) op.mute = r.chance(50);
    if (r.chance(20)) op.off = r.chance(50);
    if (r.chance(30)) op.gain = r.pick(std::vector<double>{-70, -60, -6, 0, 12, 13});
  } else if (op.op == "track_restore") {
    op.track = trackName(r, t, false);
    if (r.chance(80)) {
      Track whole = trackOf(r.pick(std::vector<std::string>{"V1", "A1", "X"}));
      whole.name = "restored";
      whole.lock = r.chance(30);
      whole.mute = r.chance(30);
      whole.gain = r.chance(50) ? -6 : 0;
      op.whole_track = whole;
    }
  } else if (op.op == "link" || op.op == "unlink") {
    for (int64_t n = r.in(0, 3); n > 0; --n) op.clips.push_back(clipOf(r, t));
  } else if (op.op == "timeline_set") {
    if (r.chance(30)) op.name = r.pick(std::vector<std::string>{"  Renamed ", "", " "});
    if (r.chance(40)) op.width = r.pick(std::vector<int64_t>{1280, 1921, 8, 3840});
    if (r.chance(30)) op.height = r.pick(std::vector<int64_t>{720, 1081, 16384});
    if (r.chance(30)) op.fps = r.pick(std::vector<double>{25, 25.00005, 0.5, 300, 50, 30, 12.5});
  } else if (op.op == "restore") {
    op.clip = clipOf(r, t);
    if (r.chance(80) && !t.clips.empty()) {
      Clip whole = r.pick(t.clips);
      whole.at = r.in(0, 500);
      whole.len = r.in(1, 90);
      whole.link = "l999";
      whole.gain = r.chance(50) ? -3 : 0;
      if (r.chance(30)) whole.fade_in = r.in(1, 20);
      if (r.chance(10)) whole.filter = "hflip";
      op.whole = whole;
    }
  } else if (op.op == "set") {
    op.clip = clipOf(r, t);
    if (r.chance(30)) op.media = media();
    if (r.chance(30)) op.gain = r.pick(std::vector<double>{-61, -60, -6, 0, 24, 24.5});
    if (r.chance(20)) op.off = r.chance(50);
    if (r.chance(20)) op.pan = r.pick(std::vector<double>{-1.2, -1, 0.5, 1});
    if (r.chance(15))
      op.route = r.pick(std::vector<std::vector<int64_t>>{{}, {0, 1}, {1}, {0, -1}});
    if (r.chance(20)) op.grade.emplace().exposure = r.pick(std::vector<double>{0, 1, 5});
    if (r.chance(15)) op.matte = r.pick(std::vector<std::string>{"", "luma", "none"});
    if (r.chance(15)) op.persp = r.pick(std::vector<double>{0, 0.1, 2, 25});
    if (r.chance(10)) op.filter = r.pick(std::vector<std::string>{" hflip ", "movie=a.mp4", ""});
    if (r.chance(10)) op.speed = r.pick(std::vector<double>{0, 0.5, 2, -1, 0.001});
    if (r.chance(10)) op.freeze = r.chance(50);
    if (r.chance(10)) op.hold_at = r.in(-1, 30);
    if (r.chance(10)) op.fade_in = r.in(-1, 12);
    if (r.chance(10)) op.fade_out = r.in(0, 12);
    if (r.chance(10)) op.dissolve = r.in(-1, 8);
    if (r.chance(10)) op.exposure = r.pick(std::vector<double>{0, 1, 5});
    if (r.chance(10)) op.text = r.pick(std::vector<std::string>{"Hi", " "});
    if (r.chance(10)) op.opacity = r.pick(std::vector<double>{0.5, 1, 2});
    if (r.chance(10)) op.scale = r.pick(std::vector<double>{1, 2, 30});
    if (r.chance(10)) op.blend = r.pick(std::vector<std::string>{"normal", "screen", "glow"});
    if (r.chance(10)) op.crop_l = r.pick(std::vector<double>{0.2, 1});
    if (r.chance(10)) op.anim["x"] = {Key{.f = r.in(-1, 20), .v = 0.1}};
    if (r.chance(5)) op.anim["speed"] = {Key{.f = 0, .v = r.pick(std::vector<double>{-3, 1, 4})}};
    if (r.chance(10)) op.linked = true;
  } else if (op.op == "keyframe" || op.op == "effect") {
    op.clip = clipOf(r, t);
    if (op.op == "keyframe") {
      op.value = r.pick(std::vector<std::string>{"x", "opacity", "gain", "pan", "bogus", ""});
      if (r.chance(85))
        op.key = Key{.f = r.in(-2, 30), .v = r.pick(std::vector<double>{0, 0.5, 2})};
    } else if (r.chance(85)) {
      Effect& e = op.effect.emplace();
      e.kind = r.pick(std::vector<std::string>{"blur", "glow", "nope"});
      e.amount = r.pick(std::vector<double>{0, 0.5, 1, 5});
    }
    op.remove = r.chance(20);
  } else if (op.op == "title" || op.op == "solid" || op.op == "motion_clip") {
    op.at = r.chance(10) ? r.in(-3, -1) : frameOf(r, t);
    op.len = r.chance(10) ? r.in(-2, 0) : r.in(1, 40);
    op.track = trackName(r, t, true);
    if (r.chance(70)) op.text = r.pick(std::vector<std::string>{"Hi", " Two words ", ""});
    if (r.chance(40)) op.color = r.pick(std::vector<std::string>{"#ABCDEF", "#12345", "#ffffff"});
    if (r.chance(15)) op.size = r.pick(std::vector<double>{0.05, 0.5});
    if (r.chance(15)) op.opacity = r.pick(std::vector<double>{0.5, 2});
    if (r.chance(15)) op.fade_in = r.in(-1, 5);
    if (op.op == "motion_clip" && r.chance(85)) {
      Motion& m = op.motion.emplace();
      m.name = r.pick(std::vector<std::string>{"intro", "..bad", "a b"});
      if (r.chance(20)) m.inputs["bg"] = r.pick(std::vector<std::string>{"media:", clipOf(r, t)});
    }
  } else if (op.op == "transition") {
    op.clip = clipOf(r, t);
    op.kind = r.pick(std::vector<std::string>{"dissolve", "push", "flash", "dip", "bogus"});
    op.len = r.in(0, 12);
    op.dir = r.pick(std::vector<std::string>{"", "", "left", "north"});
    op.color = r.pick(std::vector<std::string>{"", "", "#ffffff", "bad"});
    op.linked = r.chance(30);
  } else if (op.op == "adjustment") {
    op.at = r.chance(10) ? r.in(-3, -1) : frameOf(r, t);
    op.len = r.chance(10) ? r.in(-2, 0) : r.in(1, 40);
    op.track = trackName(r, t, true);
  } else if (op.op == "motion") {
    op.clip = clipOf(r, t);
    op.kind = r.pick(std::vector<std::string>{"pop", "slam", "whip_out", "punch_in", "wobble"});
    op.at = r.chance(50) ? 0 : frameOf(r, t);
    op.len = r.chance(50) ? 0 : r.in(-2, 12);
    op.dir = r.pick(std::vector<std::string>{"", "", "left", "up", "Left"});
    op.amount = r.pick(std::vector<double>{0, 0.5, 2});
  } else if (op.op == "follow") {
    op.clip = clipOf(r, t);
    if (r.chance(85)) op.path = {PathPoint{.in = 0, .x = 0.1}, PathPoint{.in = 20, .y = -0.2}};
    if (r.chance(50)) op.scale = r.pick(std::vector<double>{0.5, 1, 1.5, 2, 11});
  } else if (op.op == "track_apply" || op.op == "stabilize") {
    op.clip = clipOf(r, t);
    // Given out of order; now and then past every frame a clip here reads.
    if (r.chance(85)) {
      const int64_t from = r.chance(15) ? 100000 : 0;
      op.path = {PathPoint{.in = from + 400, .x = 0.1, .s = 1.2, .rot = 5},
                 PathPoint{.in = from, .y = -0.1}};
      if (r.chance(50))
        for (PathPoint& p : op.path)
          p.corners = std::vector<double>{0.1, 0.1, 0.9, 0.1, 0.9, 0.9, 0.1, 0.9};
    }
    if (op.op == "stabilize") {
      if (r.chance(40)) op.zoom = r.pick(std::vector<double>{0.5, 1, 1.2, 4, 5});
    } else {
      op.target = r.pick(
          std::vector<std::string>{"", "position", "similarity", "pin", "mask:0", "mask:", "spin"});
      if (r.chance(30)) op.plate = clipOf(r, t);
    }
  } else if (op.op == "paste") {
    // Copies of a few clips, placed as they were from the first one picked,
    // now and then with one beside the point.
    std::set<size_t> picked;
    for (int64_t n = t.clips.empty() ? 0 : r.in(1, 3); n > 0; --n)
      picked.insert(static_cast<size_t>(r.in(0, static_cast<int64_t>(t.clips.size()) - 1)));
    const int64_t base = picked.empty() ? 0 : t.clips[*picked.begin()].at;
    for (size_t i : picked) {
      op.items.push_back(t.clips[i]);
      op.items.back().at -= base;
    }
    if (!op.items.empty() && r.chance(20)) {
      const int64_t last = static_cast<int64_t>(op.items.size()) - 1;
      Clip& item = op.items[static_cast<size_t>(r.in(0, last))];
      switch (r.in(0, 3)) {
        case 0:
          item.len = r.in(-2, 0);
          break;
        case 1:
          item.src = "nosuch";
          break;
        case 2:
          item.track = r.pick(std::vector<std::string>{"V4", "A3", "X"});
          break;
        default:
          item.at = -r.in(1, 50);
      }
    }
    op.at = frameOf(r, t);
  } else if (op.op == "multicam") {
    for (int64_t n = r.chance(10) ? 1 : r.in(2, 3); n > 0; --n)
      op.angles.push_back(Angle{src(), r.in(-20, 40), ""});
    const int64_t frames = std::max<int64_t>(1, framesOf(op.angles.front().src));
    op.len = r.chance(8) ? r.in(-2, 0) : r.in(1, std::min<int64_t>(frames, 60));
    op.in = r.in(-5, std::max<int64_t>(0, frames - op.len));
    op.at = frameOf(r, t);
    op.v = destOf(r, t);
    op.a = destOf(r, t);
  } else if (op.op == "angle") {
    std::vector<std::string> groups;
    for (const Clip& c : t.clips)
      if (!c.angles.empty()) groups.push_back(c.id);
    op.clip = !groups.empty() && r.chance(80) ? r.pick(groups) : clipOf(r, t);
    if (r.chance(90)) op.angle = r.in(-1, 3);
    op.sound = r.chance(50);
  }
  // Fields a command does not read change nothing.
  if (r.chance(10)) op.name = "ignored";
  if (r.chance(10)) op.kind = "video";
  return op;
}

std::string jsonOf(const Timeline& t) { return jsonform::toJSON(t); }

// The number after the prefix of an id minted by newID, or none.
std::optional<int64_t> numberOf(const std::string& id, char prefix) {
  if (id.size() < 2 || id[0] != prefix) return std::nullopt;
  int64_t n = 0;
  for (char ch : std::string_view(id).substr(1)) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
  }
  return n;
}

// Clips of locked tracks, by id, as JSON: no command may touch them.
std::map<std::string, std::string> lockedClips(const Timeline& t) {
  std::map<std::string, std::string> out;
  for (const Clip& c : t.clips) {
    const Track* tr = track(t, c.track);
    if (tr && tr->lock) out[c.id] = jsonform::toJSON(c);
  }
  return out;
}

// What a successful batch must have left; empty when all holds.
std::string checkSuccess(const Timeline& before, const Timeline& after,
                         const std::set<std::string>& reserved, const std::vector<Op>& ops) {
  auto any = [&](const std::set<std::string>& names) {
    return std::any_of(ops.begin(), ops.end(), [&](const Op& o) { return names.contains(o.op); });
  };
  if (errs::Status s = invariants(after); !s) return "invariants: " + s.error().message();
  Timeline again = after;
  normalize(again);
  if (jsonOf(again) != jsonOf(after)) return "normalize is not idempotent on the result";
  if (after.next < before.next)
    return fmt::format("next went back from {} to {}", before.next, after.next);
  std::set<std::string> old, seen;
  for (const Clip& c : before.clips) {
    old.insert(c.id);
    if (!c.link.empty()) old.insert(c.link);
  }
  for (const Clip& c : after.clips) {
    if (!seen.insert(c.id).second) return "two clips are " + c.id;
    for (const auto& [id, prefix] : {std::pair{c.id, 'c'}, std::pair{c.link, 'l'}}) {
      if (id.empty() || old.contains(id)) continue;
      const std::optional<int64_t> n = numberOf(id, prefix);
      if (!n || *n <= before.next || *n > after.next)
        return fmt::format("new id {} is not from the counter ({} to {})", id, before.next,
                           after.next);
      if (reserved.contains(id)) return "new id " + id + " was reserved by the proposal";
    }
  }
  if (!any(kLockBlind) && lockedClips(before) != lockedClips(after))
    return "a clip of a locked track changed";
  if (!any(kTrackCommands)) {
    for (size_t i = 0; i < before.tracks.size(); ++i)
      if (!(before.tracks[i] == after.tracks[i]))
        return "track " + before.tracks[i].id + " changed";
    if (after.tracks.size() != before.tracks.size()) return "the track list changed";
  }
  std::set<std::string> trackIds;
  for (const Track& tr : after.tracks)
    if (!trackIds.insert(tr.id).second) return "two tracks are " + tr.id;
  std::multiset<std::string> markersBefore, markersAfter;
  for (const Marker& m : before.markers) markersBefore.insert(m.id);
  for (const Marker& m : after.markers) {
    markersAfter.insert(m.id);
    if (m.at < 0) return "marker " + m.id + " is before the timeline";
    if (markersBefore.contains(m.id)) continue;
    const std::optional<int64_t> n = numberOf(m.id, 'm');
    if (!n || *n <= before.next || *n > after.next)
      return fmt::format("new marker {} is not from the counter ({} to {})", m.id, before.next,
                         after.next);
  }
  if (!any(kMarkerCommands) && markersBefore != markersAfter) return "markers came or went";
  return "";
}

std::string checkRefusal(const EditError& e, const std::vector<Op>& ops) {
  if (e.Index < 0 || static_cast<size_t>(e.Index) >= ops.size())
    return fmt::format("index {} is outside the batch", e.Index);
  if (e.Op != ops[static_cast<size_t>(e.Index)].op) return "the refusal names " + e.Op;
  if (e.message() != fmt::format("op {} ({}): {}", e.Index, e.Op, e.Msg))
    return "refusal text " + e.message();
  if (e.Msg.empty() || e.Msg.ends_with(".")) return "refusal sentence \"" + e.Msg + "\"";
  return "";
}

// What a track shows at a record frame: the clip's source and version (or
// which made clip) and the source frame. Ramps, fractional and backward
// speeds round where a cut falls, so they are compared within a frame.
struct Shown {
  std::string what;
  double frame = 0;
  bool loose = false;
};

std::optional<Shown> shownAt(const Timeline& t, std::string_view track, int64_t f) {
  for (const Clip& c : t.clips) {
    if (c.track != track || f < c.at || f >= c.at + c.len) continue;
    if (IsTitle(c)) return Shown{"title " + c.title->text};
    if (IsMotion(c)) return Shown{"motion " + c.motion->name};
    if (IsAdjustment(c)) return Shown{"adjustment"};
    const double rate = Rate(c);
    return Shown{c.src + "/" + c.media, SrcFrame(c, static_cast<double>(f - c.at)),
                 Ramped(c) || rate != static_cast<int64_t>(rate) || rate < 0};
  }
  return std::nullopt;
}

std::string said(const std::optional<Shown>& s) {
  return s ? fmt::format("{} at {}", s->what, s->frame) : "nothing";
}

// Where a frame after the command comes from: the frame before at `from`,
// nothing, or frames the command cut in.
struct Expect {
  enum { kept, empty, fresh } kind = kept;
  int64_t from = 0;
  Shown shown;
};

std::vector<std::string> unique(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const std::string& id : ids)
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  return out;
}

bool listed(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// For the commands that cut, cut in, take out or hold ranges: every frame
// of every track after a successful command shows what the command's
// effect says it should, judged from the frames before it. Empty when so.
std::string checkPicture(const Timeline& before, const Timeline& after, const Op& op) {
  const int64_t span = std::max(Length(before), Length(after)) + 2;
  if (span > 2000) return "";  // far-off frames: the other properties cover them
  std::function<Expect(const std::string&, int64_t)> expect;
  const std::vector<std::string> open = unlocked(before, "");
  if (op.op == "split") {
    expect = [](const std::string&, int64_t f) { return Expect{Expect::kept, f}; };
  } else if (op.op == "lift" || op.op == "extract") {
    const std::vector<std::string> worked = op.tracks.empty() ? open : unique(op.tracks);
    const bool close = op.op == "extract";
    expect = [=](const std::string& tr, int64_t f) {
      if (!listed(worked, tr) || f < op.from) return Expect{Expect::kept, f};
      if (close) return Expect{Expect::kept, f + op.to - op.from};
      return f < op.to ? Expect{Expect::empty} : Expect{Expect::kept, f};
    };
  } else if (op.op == "insert" || op.op == "overwrite") {
    // The new clips are the ones the counter minted last.
    std::map<std::string, const Clip*> made;
    for (const Clip& c : after.clips)
      if (!clip(before, c.id) && c.at == op.at && c.len == op.len) made[c.track] = &c;
    const bool insert = op.op == "insert";
    expect = [=](const std::string& tr, int64_t f) {
      const bool inside = f >= op.at && f < op.at + op.len;
      if (inside && made.contains(tr)) {
        const Clip& c = *made.at(tr);
        return Expect{Expect::fresh, 0,
                      Shown{op.src + "/" + c.media, static_cast<double>(op.in + f - op.at)}};
      }
      if (!insert || !listed(open, tr))
        return inside && made.contains(tr) ? Expect{Expect::empty} : Expect{Expect::kept, f};
      if (f < op.at) return Expect{Expect::kept, f};
      return inside ? Expect{Expect::empty} : Expect{Expect::kept, f - op.len};
    };
    if (made.empty()) return "no clip was cut in";
  } else if (op.op == "hold") {
    const Clip& held = *clip(before, op.clip);
    const std::optional<Shown> frozen = shownAt(before, held.track, op.at);
    Shown still{frozen->what, frozen->frame, true};
    const int64_t end = held.at + held.len;
    expect = [=](const std::string& tr, int64_t f) {
      if (op.len > 0) {
        if (!listed(open, tr) || f < op.at) return Expect{Expect::kept, f};
        if (f >= op.at + op.len) return Expect{Expect::kept, f - op.len};
        return tr == held.track ? Expect{Expect::fresh, 0, still} : Expect{Expect::empty};
      }
      if (tr == held.track && f >= op.at && f < end) return Expect{Expect::fresh, 0, still};
      return Expect{Expect::kept, f};
    };
  } else if (op.op == "delete" && !op.ripple) {
    std::set<std::string> gone;
    std::vector<std::string> names = op.clips;
    if (!op.clip.empty()) names.push_back(op.clip);
    Timeline copy = before;
    for (const std::string& id : names)
      for (const Clip* c : linked(copy, id)) gone.insert(c->id);
    expect = [before, gone](const std::string& tr, int64_t f) {
      for (const Clip& c : before.clips)
        if (c.track == tr && f >= c.at && f < c.at + c.len && gone.contains(c.id))
          return Expect{Expect::empty};
      return Expect{Expect::kept, f};
    };
  } else {
    return "";
  }
  for (const Track& tr : after.tracks) {
    for (int64_t f = 0; f < span; ++f) {
      const Expect e = expect(tr.id, f);
      const std::optional<Shown> got = shownAt(after, tr.id, f);
      std::optional<Shown> want;
      if (e.kind == Expect::fresh) want = e.shown;
      if (e.kind == Expect::kept && e.from >= 0) want = shownAt(before, tr.id, e.from);
      const bool loose = (got && got->loose) || (want && want->loose);
      const bool same = got.has_value() == want.has_value() &&
                        (!got || (got->what == want->what &&
                                  std::abs(got->frame - want->frame) <= (loose ? 1.0 : 1e-6)));
      if (!same)
        return fmt::format("{} at frame {} shows {}, not {}", tr.id, f, said(got), said(want));
    }
  }
  return "";
}

std::string batchJSON(const std::vector<Op>& ops) { return jsonform::toJSON(ops); }

// Per command: how often it passed and how often it was refused.
struct Tally {
  std::map<std::string, int> passed, refused, msgs;
};

// One seed's case: a timeline, sometimes with a proposal's reservation
// holding ids the counter is about to reach, and a batch.
struct Case {
  Timeline t;
  std::set<std::string> reserved;
  std::vector<Op> ops;
};

Case caseOf(uint64_t seed) {
  Rng r(seed);
  Case c{randomTimeline(r), {}, {}};
  if (r.chance(30)) {
    c.t.mint = std::make_shared<Mint>();
    for (int64_t k : {1, 2, 4, 5}) {
      const std::string id = (k % 2 ? "c" : "l") + std::to_string(c.t.next + k);
      c.t.mint->taken.insert(id);
      c.reserved.insert(id);
    }
  }
  for (int64_t n = r.chance(60) ? 1 : r.in(2, 5); n > 0; --n) c.ops.push_back(randomOp(r, c.t));
  return c;
}

// Empty when every property holds.
std::string check(Case& c, Tally& tally) {
  const Timeline& t = c.t;
  const std::vector<Op>& ops = c.ops;
  const std::string before = jsonOf(t);
  const std::optional<Mint> mintBefore = t.mint ? std::optional<Mint>(*t.mint) : std::nullopt;
  Applied got = Apply(sources(), t, ops);
  if (jsonOf(t) != before) return "the caller's timeline changed";
  if (t.mint)
    for (const std::string& id : mintBefore->taken)
      if (!t.mint->taken.contains(id)) return "the reservation lost " + id;

  if (got.ok()) {
    if (got.timeline().mint != t.mint) return "the result does not share the reservation";
    if (std::string p = checkSuccess(t, got.timeline(), c.reserved, ops); !p.empty()) return p;
  } else {
    if (std::string p = checkRefusal(got.error(), ops); !p.empty()) return p;
  }

  // The batch is its commands one after another: the same result, or the
  // same refusal at the same place. A fresh copy of the reservation as it
  // was keeps the ids it hands out the same.
  Timeline step = Clone(t);
  if (mintBefore) step.mint = std::make_shared<Mint>(*mintBefore);
  const size_t upto = got.ok() ? ops.size() : static_cast<size_t>(got.error().Index) + 1;
  for (size_t i = 0; i < upto; ++i) {
    Applied one = Apply(sources(), step, {ops[i]});
    const bool last = i + 1 == upto;
    if (!one.ok()) {
      if (got.ok() || !last)
        return fmt::format("op {} alone refuses: {}", i, one.error().message());
      if (one.error().Msg != got.error().Msg || one.error().Hint != got.error().Hint)
        return "alone it refuses otherwise: " + one.error().Msg;
      ++tally.refused[ops[i].op];
      tally.msgs[ops[i].op + ": " + one.error().Msg.substr(0, 100)]++;
      return "";
    }
    if (!got.ok() && last) return fmt::format("op {} alone passes", i);
    if (std::string p = checkPicture(step, one.timeline(), ops[i]); !p.empty())
      return fmt::format("op {}: {}", i, p);
    ++tally.passed[ops[i].op];
    step = std::move(one.timeline());
  }
  if (jsonOf(step) != jsonOf(got.timeline())) return "one by one the batch ends otherwise";
  return "";
}

TEST(ApplyProperty, BatchesAreAllOrNothing) {
  Tally tally;
  for (uint64_t seed = 1; seed <= 8000; ++seed) {
    Case c = caseOf(seed);
    if (std::string problem = check(c, tally); !problem.empty())
      FAIL() << problem << "\nseed " << seed << "\ntimeline " << jsonOf(c.t) << "\nbatch "
             << batchJSON(c.ops);
  }
  for (auto& [m, n] : tally.msgs) printf("%5d %s\n", n, m.c_str());
  // The generator reaches every command both ways, or the run proves little.
  for (const std::string& name : kCommands) {
    EXPECT_GE(tally.passed[name], 20) << name << " passed too seldom";
    EXPECT_GE(tally.refused[name], 20) << name << " was refused too seldom";
  }
}

// Every member of a record and of everything it holds is given a value:
// lists and maps one element, optional records present, so a copy that
// shared any of them would show it.
template <class T>
void fill(T& v);

inline nlohmann::json someJSON() {
  return nlohmann::json{{"n", 1}, {"list", {1, "two", {{"deep", true}}}}, {"obj", {{"k", 2.5}}}};
}

template <class T>
void fill(T& v) {
  using namespace jsonform::detail;
  if constexpr (std::is_same_v<T, bool>) {
    v = true;
  } else if constexpr (std::is_arithmetic_v<T>) {
    v = 3;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, jsonform::BoxedText>) {
    v = "x";
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    v = someJSON();
  } else if constexpr (IsArray<T>::value) {
    for (double& d : v) d = 0.5;
  } else if constexpr (IsVector<T>::value) {
    fill(v.emplace_back());
  } else if constexpr (IsMap<T>::value) {
    fill(v["k"]);
  } else if constexpr (IsOptional<T>::value || IsIndirect<T>::value) {
    fill(v.emplace());
  } else {
    std::apply([&](auto... f) { (fill(v.*(f.member)), ...); }, T::fields());
  }
}

// Changes every value reachable from v, and grows every list and map.
template <class T>
void scramble(T& v);

inline void scrambleJSON(nlohmann::json& j) {
  if (j.is_object()) {
    for (auto& [k, e] : j.items()) scrambleJSON(e);
    j["added"] = 1;
  } else if (j.is_array()) {
    for (auto& e : j) scrambleJSON(e);
    j.push_back(0);
  } else if (j.is_number()) {
    j = j.get<double>() + 1;
  } else if (j.is_string()) {
    j = j.get<std::string>() + "~";
  } else if (j.is_boolean()) {
    j = !j.get<bool>();
  } else {
    j = 1;
  }
}

template <class T>
void scramble(T& v) {
  using namespace jsonform::detail;
  if constexpr (std::is_same_v<T, bool>) {
    v = !v;
  } else if constexpr (std::is_arithmetic_v<T>) {
    v += 1;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, jsonform::BoxedText>) {
    v += "~";
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    scrambleJSON(v);
  } else if constexpr (IsArray<T>::value) {
    for (double& d : v) d += 1;
  } else if constexpr (IsVector<T>::value) {
    for (size_t i = 0; i < v.size(); ++i) {
      if constexpr (requires { v.edit(i); })
        scramble(v.edit(i));
      else
        scramble(v[i]);
    }
    v.emplace_back();
  } else if constexpr (IsMap<T>::value) {
    for (auto& [k, e] : v) scramble(e);
    v["~"];
  } else if constexpr (IsOptional<T>::value || IsIndirect<T>::value) {
    if (v.has_value())
      scramble(*v);
    else
      v.emplace();
  } else {
    std::apply([&](auto... f) { (scramble(v.*(f.member)), ...); }, T::fields());
  }
}

TEST(ApplyProperty, ChangesToACloneNeverReachTheOriginal) {
  Timeline full;
  fill(full);
  // Random timelines add speeds, links and made clips in every mix.
  std::vector<Timeline> cases{full};
  for (uint64_t seed = 1; seed <= 50; ++seed) {
    Rng r(seed);
    cases.push_back(randomTimeline(r));
  }
  for (Timeline& t : cases) {
    t.mint = std::make_shared<Mint>();
    const std::string before = jsonOf(t);
    Timeline copy = Clone(t);
    ASSERT_EQ(jsonOf(copy), before);
    scramble(copy);
    EXPECT_NE(jsonOf(copy), before);
    EXPECT_EQ(jsonOf(t), before) << "a change to the copy reached the original";

    // The reservation is the one shared thing: what the copy takes the
    // original's proposal holds too.
    EXPECT_EQ(copy.mint, t.mint);
    const std::string id = newID(copy, "c");
    EXPECT_EQ(id, "c" + std::to_string(copy.next));
    EXPECT_FALSE(t.mint->take(id));
  }
}

}  // namespace
}  // namespace tulvo::engine
