#include "internal/server/exchange/build_timeline.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/edit/apply.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/server/exchange/find_source.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::exchange {

using interchange::Xclip;
using interchange::Xtimeline;

namespace {

std::string trackOf(const Xclip& c) { return (c.Video ? "V" : "A") + std::to_string(c.Track); }

std::string lastElement(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// A track id's number: the text after its kind letter; 0 when it is none.
int64_t trackNumber(const std::string& id) {
  if (id.size() < 2) return 0;
  int64_t n = 0;
  for (size_t i = 1; i < id.size(); ++i) {
    if (id[i] < '0' || id[i] > '9' || n > (int64_t{1} << 40)) return 0;
    n = n * 10 + (id[i] - '0');
  }
  return n;
}

// The highest picture and sound track numbers the clips and the restored
// tracks name.
std::pair<int64_t, int64_t> topTracks(const Xtimeline& x) {
  int64_t topV = 0, topA = 0;
  for (const auto& c : x.Clips) (c.Video ? topV : topA) = std::max(c.Video ? topV : topA, c.Track);
  for (const auto& tr : x.tracks) {
    const int64_t n = trackNumber(tr.id);
    if (tr.kind == "video")
      topV = std::max(topV, n);
    else
      topA = std::max(topA, n);
  }
  return {topV, topA};
}

// The title's look as the command's style, its text left to the command.
std::map<std::string, nlohmann::json> styleOf(const engine::Title& look) {
  std::map<std::string, nlohmann::json> style;
  auto j = nlohmann::json::parse(jsonform::toJSON(look), nullptr, false);
  if (!j.is_object()) return style;
  for (auto& [k, v] : j.items())
    if (k != "text") style[k] = v;
  return style;
}

// What was last placed on a track, for the dissolve into the next clip.
struct Placed {
  int64_t at = 0, len = 0, in = 0;  // of its command
  std::optional<engine::Source> src;
};

// The settings, track restores, links and markers of the placed clips,
// each handed to put as a filler of a fresh command: each clip's placed
// clip is the last one on its track at its place. They are handed out
// twice, counted and then made, so that the step's one list is sized
// before it fills and no command is moved once made.
class Settings {
 public:
  Settings(const engine::Timeline& placed, const std::vector<Xclip>& clips, const Xtimeline& x)
      : clips_(clips), x_(x) {
    for (const auto& pc : placed.clips) at_[{pc.track, pc.at}] = &pc;
    // A restored composition draws on the clips it drew on in the file,
    // under the ids they have now.
    for (const auto& c : clips)
      if (c.whole && !c.whole->id.empty())
        if (const engine::Clip* pc = placedClip(c)) newIDs_[c.whole->id] = pc->id;
    std::map<std::tuple<std::string, int64_t, int64_t, int64_t>, std::string> pictures;
    for (const auto& pc : placed.clips)
      if (pc.track.starts_with("V") && !pc.src.empty() && pc.link.empty())
        pictures[{pc.src, pc.at, pc.in, pc.len}] = pc.id;
    for (const auto& pc : placed.clips) {
      if (!pc.track.starts_with("A") || pc.src.empty() || !pc.link.empty()) continue;
      auto it = pictures.find({pc.src, pc.at, pc.in, pc.len});
      if (it == pictures.end()) continue;
      links_.emplace_back(it->second, pc.id);
      pictures.erase(it);
    }
  }

  template <class Put>
  void each(Put&& put) const {
    for (const auto& c : clips_) {
      const engine::Clip* pc = placedClip(c);
      if (!pc) continue;
      auto set = [&](auto&& fill) {
        put([&](engine::Op& cmd) {
          cmd.op = "set";
          cmd.clip = pc->id;
          fill(cmd);
        });
      };
      if (c.Dissolve > 0) set([&](engine::Op& cmd) { cmd.dissolve = c.Dissolve; });
      if (c.gain != 0 && !c.Video) set([&](engine::Op& cmd) { cmd.gain = c.gain; });
      if (c.layer && c.Video)
        set([&](engine::Op& cmd) {
          const engine::Layer& l = *c.layer;
          cmd.opacity = l.opacity;
          cmd.blend = l.blend;
          cmd.scale = l.scale;
          cmd.pos_x = l.x;
          cmd.pos_y = l.y;
          cmd.crop_l = l.crop_l;
          cmd.crop_r = l.crop_r;
          cmd.crop_t = l.crop_t;
          cmd.crop_b = l.crop_b;
        });
      if (c.grade && c.Video)
        set([&](engine::Op& cmd) {
          const engine::Grade& g = *c.grade;
          cmd.exposure = g.exposure;
          cmd.contrast = g.contrast;
          cmd.saturation = g.saturation;
          cmd.temp = g.temp;
          cmd.tint = g.tint;
        });
      if (c.fadeIn > 0 || c.fadeOut > 0)
        set([&](engine::Op& cmd) {
          cmd.fade_in = c.fadeIn;
          cmd.fade_out = c.fadeOut;
        });
      if (c.speed != 0 || c.freeze)
        set([&](engine::Op& cmd) {
          cmd.speed = c.speed;
          cmd.freeze = c.freeze;
        });
      if (!c.anim.empty() || !c.fx.empty())
        set([&](engine::Op& cmd) {
          cmd.anim = c.anim;
          if (!c.fx.empty()) cmd.fx = c.fx;
        });
      if (c.whole)
        put([&](engine::Op& cmd) {
          cmd.op = "restore";
          cmd.clip = pc->id;
          cmd.whole = c.whole;
          if (!cmd.whole->motion) return;
          auto& inputs = cmd.whole->motion->inputs;
          for (auto input = inputs.begin(); input != inputs.end();) {
            if (input->second.starts_with("media:")) {
              ++input;
            } else if (auto it = newIDs_.find(input->second); it != newIDs_.end()) {
              input->second = it->second;
              ++input;
            } else {
              input = inputs.erase(input);
            }
          }
        });
    }
    for (const auto& tr : x_.tracks)
      put([&](engine::Op& cmd) {
        cmd.op = "track_restore";
        cmd.track = tr.id;
        cmd.whole_track = tr;
      });
    for (const auto& [picture, sound] : links_)
      put([&](engine::Op& cmd) {
        cmd.op = "link";
        cmd.clips = {picture, sound};
      });
    for (const auto& m : x_.markers)
      put([&](engine::Op& cmd) {
        cmd.op = "marker";
        cmd.len = m.len;
        cmd.at = m.at;
        cmd.name = m.name;
        cmd.note = m.note;
        cmd.color = m.color;
        cmd.by = "import";
      });
  }

 private:
  const engine::Clip* placedClip(const Xclip& c) const {
    const std::string track = trackOf(c);
    auto it = at_.find({track, c.At});
    return it == at_.end() ? nullptr : it->second;
  }

  const std::vector<Xclip>& clips_;
  const Xtimeline& x_;
  std::map<std::pair<std::string_view, int64_t>, const engine::Clip*> at_;
  std::map<std::string, std::string> newIDs_;
  std::vector<std::pair<std::string, std::string>> links_;  // picture, sound
};

// Applies the commands one by one to t and answers the places of those
// that land, calling refused with each the engine refuses. A refusal
// leaves the copy part-changed, so the ones kept since the last refusal
// are laid again on the copy taken before them: each command is applied
// at most twice.
template <class OnRefused>
std::vector<size_t> fitInto(const engine::Sources& sources, engine::Timeline& t,
                            std::span<const engine::Op> cmds, OnRefused refused) {
  std::vector<size_t> kept;
  kept.reserve(cmds.size());
  size_t from = 0;
  while (from < cmds.size()) {
    engine::Timeline work = engine::Clone(t);
    size_t i = from;
    std::optional<engine::EditError> err;
    for (; i < cmds.size(); ++i)
      if ((err = engine::applyOn(sources, work, cmds[i]))) break;
    if (!err) {
      t = std::move(work);
    } else {
      for (size_t j = from; j < i; ++j) (void)engine::applyOn(sources, t, cmds[j]);
      refused(cmds[i], *err);
    }
    for (size_t j = from; j < i; ++j) kept.push_back(j);
    from = i + 1;
  }
  return kept;
}

// What the build sends in its one step, and the timeline it makes.
struct Plan {
  std::vector<engine::Op> ops;
  engine::Timeline after;
  int64_t refused = 0;                    // placing commands the engine refuses
  int64_t dropped = 0;                    // settings, track restores, links and markers it refuses
  std::vector<std::string> droppedNames;  // each of those, with why
};

// What a settings command of the build stands for, in words.
std::string settingOf(const engine::Sources& sources, const engine::Timeline& t,
                      const engine::Op& cmd) {
  if (cmd.op == "marker") {
    const std::string& name = cmd.name.empty() ? cmd.note : cmd.name;
    return name.empty() ? fmt::format("the marker at frame {}", cmd.at) : "the marker " + name;
  }
  if (cmd.op == "track_restore") return "the track " + cmd.track;
  if (cmd.op == "link") return "the link of a picture and its sound";
  for (const engine::Clip& c : t.clips)
    if (c.id == cmd.clip) return "the settings of " + engine::ClipName(sources, c);
  return "the settings of a clip";
}

Plan planOn(const engine::Sources& sources, const engine::Timeline& base,
            const std::vector<engine::Op>& placing, const std::vector<Xclip>& clips,
            const Xtimeline& x) {
  Plan p{.after = engine::Clone(base)};
  const std::vector<size_t> placed = fitInto(
      sources, p.after, placing, [&](const engine::Op&, const engine::EditError&) { ++p.refused; });
  const Settings settings(p.after, clips, x);
  size_t count = 0;
  settings.each([&](auto&&) { ++count; });
  // The placing commands stay whole for a plan made again.
  p.ops.reserve(placed.size() + count);
  for (size_t i : placed) p.ops.push_back(placing[i]);
  const size_t first = p.ops.size();
  settings.each([&](auto&& fill) { fill(p.ops.emplace_back()); });
  const std::vector<size_t> set =
      fitInto(sources, p.after, std::span<const engine::Op>(p.ops).subspan(first),
              [&](const engine::Op& cmd, const engine::EditError& err) {
                ++p.dropped;
                p.droppedNames.push_back(settingOf(sources, p.after, cmd) + ": " + err.Msg);
                logtail::Logf("import timeline {}: {} dropped: {}", x.Name,
                              cmd.op + (cmd.clip.empty() ? "" : " " + cmd.clip), err.Msg);
              });
  if (set.size() < count) {
    size_t to = first;
    for (size_t i : set) {
      if (to != first + i) p.ops[to] = std::move(p.ops[first + i]);
      ++to;
    }
    p.ops.erase(p.ops.begin() + static_cast<std::ptrdiff_t>(to), p.ops.end());
  }
  return p;
}

// Whether the engine's step made the clips the plan made, under the same ids.
bool sameClips(const engine::Timeline& got, const engine::Timeline& planned) {
  if (got.clips.size() != planned.clips.size()) return false;
  for (size_t i = 0; i < got.clips.size(); ++i)
    if (got.clips[i].id != planned.clips[i].id || got.clips[i].at != planned.clips[i].at ||
        got.clips[i].track != planned.clips[i].track)
      return false;
  return true;
}

// How often a build plans again when its timeline moved meanwhile.
constexpr int kPlans = 3;

}  // namespace

double BuildRate(const Xtimeline& x, const engine::Project& project) {
  if (interchange::TimelineRate(x.Fps)) return x.Fps;
  if (project.fps > 0) return project.fps;
  return 24;
}

void compactTracks(Xtimeline& x) {
  for (bool video : {true, false}) {
    std::set<int64_t> used;
    for (const auto& c : x.Clips)
      if (c.Video == video) used.insert(c.Track);
    std::map<int64_t, int64_t> to;
    for (int64_t n : used) to[n] = int64_t(to.size()) + 1;
    for (auto& c : x.Clips)
      if (c.Video == video) c.Track = to[c.Track];
  }
}

errs::Status TrackLimit(const Xtimeline& x) {
  const auto [topV, topA] = topTracks(x);
  // Each track past the default ones is one command of the build.
  if (topV > kMaxTracks || topA > kMaxTracks)
    return errs::Error(
        errs::Kind::invalid,
        fmt::format("this file names track {}{}: a timeline holds at most {} "
                    "picture and {} sound tracks",
                    topV > kMaxTracks ? 'V' : 'A', std::max(topV, topA), kMaxTracks, kMaxTracks));
  return {};
}

Built BuildTimeline(const server::Server& s, const std::shared_ptr<engine::Engine>& e,
                    const Xtimeline& x) {
  Built out;
  const auto project = e->Project();
  const double rate = BuildRate(x, *project);

  engine::Timeline t;
  t.fps = rate;
  t.w = x.w;
  t.h = x.h;
  if (t.w < 1 || t.h < 1) {
    t.w = project->w;
    t.h = project->h;
  }
  if (t.w < 1 || t.h < 1) {
    t.w = 1920;
    t.h = 1080;
  }
  t.w -= t.w % 2;
  t.h -= t.h % 2;
  // A start past what a frame field holds is no start.
  const bool started =
      x.hasStart && x.start >= 0 && x.start * rate <= static_cast<double>(jsonform::kMaxInt);
  t.start = started ? textfmt::Round(x.start * rate) : int64_t(rate + 0.5) * 3600;
  for (const char* id : {"V1", "V2"}) t.tracks.push_back({.id = id, .kind = "video", .name = id});
  for (const char* id : {"A1", "A2"}) t.tracks.push_back({.id = id, .kind = "audio", .name = id});
  out.timeline = e->NewTimelineFrom(x.Name, std::move(t));
  const std::string id = out.timeline->id;
  const std::string label = "Read " + x.Name;

  std::vector<engine::Op> ops;
  const auto [topV, topA] = topTracks(x);
  ops.reserve(x.Clips.size() + static_cast<size_t>(std::max<int64_t>(0, topV + topA - 4)));
  for (int64_t n = 3; n <= topV; ++n) ops.push_back({.op = "track_add", .kind = "video"});
  for (int64_t n = 3; n <= topA; ++n) ops.push_back({.op = "track_add", .kind = "audio"});

  std::vector<Xclip> clips = x.Clips;
  std::stable_sort(clips.begin(), clips.end(),
                   [](const Xclip& a, const Xclip& b) { return a.At < b.At; });

  std::map<std::string, Placed> last;
  std::set<std::string> named;
  for (auto& c : clips) {
    const std::string track = trackOf(c);
    if (c.motion) {
      ops.push_back(
          {.op = "motion_clip", .len = c.Len, .at = c.At, .track = track, .motion = c.motion});
      continue;
    }
    if (c.adjustment) {
      ops.push_back({.op = "adjustment", .len = c.Len, .at = c.At, .track = track});
      continue;
    }
    if (!c.title.empty()) {
      engine::Op cmd{.op = "title", .len = c.Len, .at = c.At, .track = track, .text = c.title};
      if (c.look) cmd.style = styleOf(*c.look);
      ops.push_back(std::move(cmd));
      continue;
    }
    auto src = FindSource(s, *e->Project(), x.fromZero, rate, c);
    if (!src || (c.Video ? !engine::HasVideo(*src) : !engine::HasAudio(*src))) {
      ++out.missing;
      const std::string name = c.Path.empty() ? c.Name : lastElement(c.Path);
      if (!src && !name.empty() && named.insert(name).second) out.notFound.push_back(name);
      continue;
    }
    int64_t in = textfmt::Round(inOf(*src, x.fromZero, rate, c));
    const int64_t srcLen = engine::Len(*src, rate);
    if (const int64_t over = in + c.Len - srcLen; over > 0 && c.under > 0 && !src->still)
      c.Len -= std::min(c.under, over);
    if (c.lead > 0 && c.Len > c.lead && (c.fromCut || in > 0)) {
      int64_t k = c.lead;
      // The reader counted From and the keys from the cut: any other move
      // would start the clip off its frames.
      if (auto it = last.find(track); it != last.end() && !c.fromCut) {
        const Placed& before = it->second;
        const int64_t to = before.at + before.len - c.At;
        if (to >= 0 && c.Dissolve >= to) {
          const auto& bs = before.src;
          const bool spent = bs && !bs->still && engine::Len(*bs, rate) <= before.in + before.len;
          k = spent ? to : std::min(c.lead, to);
        }
      }
      c.At += k;
      c.Len -= k;
      in += k;
    }
    in = std::max<int64_t>(0, std::min(in, srcLen - c.Len));
    if (c.linked && !c.Video && !ops.empty()) {
      engine::Op& before = ops.back();
      if (before.op == "overwrite" && before.src == src->id && before.at == c.At &&
          before.len == c.Len && before.in == in && before.a == "-") {
        before.a = track;
        last[track] = {before.at, before.len, before.in, std::move(src)};
        continue;
      }
    }
    engine::Op cmd{.op = "overwrite", .src = src->id, .in = in, .len = c.Len, .at = c.At};
    cmd.v = c.Video ? track : "-";
    cmd.a = c.Video ? "-" : track;
    last[track] = {cmd.at, cmd.len, cmd.in, std::move(src)};
    ops.push_back(std::move(cmd));
  }

  // Placed against a private copy first, so that the refused commands are
  // found in one pass and the rest lands as one step; a timeline changed
  // meanwhile is planned again.
  for (int attempt = 1;; ++attempt) {
    auto live = e->Get(id);
    if (!live) {
      out.error = errs::Error(errs::Kind::notFound, "the new timeline " + id + " is gone");
      return out;
    }
    const engine::Sources sources = e->Src();
    Plan plan = planOn(sources, *live->timeline, ops, clips, x);
    if (plan.ops.empty()) {
      out.missing += plan.refused;
      break;
    }
    // The plan's timeline lands as it is, so the engine's lock is held only
    // for the landing and other answers do not wait out the whole apply.
    engine::Timeline planned = engine::Clone(plan.after);
    auto r = e->ApplyMade(id,
                          engine::Request{.base_revision = live->rev,
                                          .label = label,
                                          .by = "import",
                                          .ops = std::move(plan.ops),
                                          .exact = true},
                          live->timeline, sources, std::move(planned));
    if (!r) {
      out.error = r.error();
      break;
    }
    if (r->status == engine::Outcome::ok) {
      out.missing += plan.refused;
      out.dropped = plan.dropped;
      out.droppedNames = std::move(plan.droppedNames);
      if (!sameClips(*r->timeline, plan.after)) {
        // Ids the settings named went to other clips: the step is taken back.
        (void)e->Undo(id, "import");
        out.error = errs::Error(errs::Kind::conflict,
                                "the new timeline was edited while it was read; import it again");
      }
      break;
    }
    if (attempt == kPlans) {
      out.error = errs::Error(errs::Kind::conflict, r->error);
      break;
    }
  }
  if (auto now = e->Get(id)) out.timeline = now->timeline;
  return out;
}

}  // namespace tulvo::exchange
