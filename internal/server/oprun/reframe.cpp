/*
 * Copies a timeline into a new one with another frame size and reports what became of each clip on
 * its video tracks. runReframe gets its copy from reframeSource, settles the new size, the follow
 * window and the caller's per-clip entries, then hands clips with a sized picture source to
 * ReframeClip and marks titles and motion clips itself. The caller's entries are applied after the
 * fit, so they win over it. Once the new timeline exists, what was made is noted for an agent's
 * run and a rate change is tried. reframeMu is held from start to end because copiedComps is
 * shared by all runs.
 */
#include "internal/server/oprun/reframe.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/oprun/edit.h"
#include "internal/server/oprun/reframe_fit.h"
#include "internal/server/oprun/reframe_foreign.h"
#include "internal/server/projects/made.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

using nlohmann::json;

namespace {

constexpr int64_t largestSide = 16384;

constexpr const char* reframeNote =
    "A new timeline; the cut it came from is as it was. filled: covers the new frame, placed on "
    "its subject (by subject) or where it was looked at (by keep); kept: placed as it was (a "
    "window, a picture in picture); redrawn: a title or motion clip drawn at the new frame; keys: "
    "with follow, the x/y keys that keep it on a moving subject. Look at a few frames, then move "
    "a clip with clips=[{clip, pos_x, pos_y}] or transform ops on the new timeline.";

// One reframe at a time in the whole backend; it guards copiedComps.
std::mutex reframeMu;
// The compositions the running reframe copied into its project.
std::set<std::string> copiedComps;

// Smoothing windows in seconds. At 8 subject points a second FollowPath sets a key every half
// window: slow every 8 points (1 s), default every 4, fast every 2.
const std::map<std::string, double, std::less<>>& followWindow() {
  static const std::map<std::string, double, std::less<>> windows = {
      {"slow", 2.0}, {"default", 1.0}, {"fast", 0.4}};
  return windows;
}

struct Frame {
  int64_t w = 0;
  int64_t h = 0;
};

// The aspect gives both sides first, then width and height each replace their own side. If the
// aspect gives 1080 x 1920, height=1350 alone makes 1080 x 1350.
errs::Result<Frame> newFrame(const server::OpCall& c) {
  Frame f;
  const std::string aspect = c.Str("aspect");
  if (!aspect.empty()) {
    auto sized = engine::FrameOf(aspect, c.Str("size"));
    if (!sized) return sized.error();
    f = {sized->width, sized->height};
  }
  // Zero counts as not given and leaves the aspect's side standing. Without an aspect a missing
  // side becomes 0 and is refused below.
  if (const int64_t w = c.Int("width", 0); w != 0 || aspect.empty()) f.w = w;
  if (const int64_t h = c.Int("height", 0); h != 0 || aspect.empty()) f.h = h;
  if (f.w <= 0 || f.h <= 0)
    return errs::Hinted(errs::Error(errs::Kind::invalid,
                                    "give the new frame: aspect (with size) or width and height"),
                        "aspect=\"9:16\" makes a vertical copy");
  if (f.w % 2 != 0 || f.h % 2 != 0 || f.w > largestSide || f.h > largestSide)
    return errs::Error(errs::Kind::invalid,
                       "a frame is up to 16384 pixels each way, in even numbers");
  return f;
}

// The clips argument by clip id; a later entry for an id wins.
std::map<std::string, json> toldClips(const server::OpCall& c) {
  std::map<std::string, json> told;
  auto it = c.Args.find("clips");
  if (it == c.Args.end() || !it->second.is_array()) return told;
  for (const json& entry : it->second) {
    // Entries that are no object or lack a clip id are passed over without an error, so the rest
    // still apply.
    if (!entry.is_object()) continue;
    auto id = entry.find("clip");
    if (id == entry.end() || !id->is_string() || id->get<std::string>().empty()) continue;
    told.insert_or_assign(id->get<std::string>(), entry);
  }
  return told;
}

// The entry's number under the first key that holds one.
std::optional<double> numberOf(const json& entry, std::initializer_list<const char*> keys) {
  // A key holding something other than a number is passed over too: with pos_x a string and x 0.1,
  // the answer is 0.1.
  for (const char* key : keys)
    if (auto it = entry.find(key); it != entry.end() && it->is_number()) return it->get<double>();
  return std::nullopt;
}

// Puts the caller's numbers over the layer as the fit left it; a value not given keeps the fitted
// one. The row then reports the final layer, and reads "told" even when the entry holds no number.
void tell(engine::Clip& clip, const json& entry, Reframed& row) {
  engine::Layer layer = clip.layer ? *clip.layer : engine::Layer{.opacity = 1, .scale = 1};
  if (auto v = numberOf(entry, {"scale"})) layer.scale = *v;
  if (auto v = numberOf(entry, {"pos_x", "x"})) layer.x = *v;
  if (auto v = numberOf(entry, {"pos_y", "y"})) layer.y = *v;
  row.what = "told";
  row.by.clear();
  row.scale = layer.scale;
  row.pos_x = layer.x;
  row.pos_y = layer.y;
  clip.layer = std::move(layer);
}

}  // namespace

std::string namedAspect(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return "";
  const double r = double(w) / double(h);
  for (std::string_view a : engine::Aspects)
    if (std::abs(engine::AspectRatio(a) - r) <= 0.02 * r) return std::string(a);
  return "";
}

std::string interchangeAspect(int64_t w, int64_t h) {
  std::string named = namedAspect(w, h);
  if (named.empty()) return fmt::format("{}x{}", w, h);
  std::replace(named.begin(), named.end(), ':', 'x');
  return named;
}

// A project argument that cleans to the open project's own folder counts as this project. Here an
// id is tried before a name, and names are compared without regard to case.
errs::Result<ReframeSource> reframeSource(const server::OpCall& c, std::set<std::string>& copied) {
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  std::string wanted = c.Str("from");
  const std::string project = textfmt::TrimSpace(c.Str("project"));
  if (!project.empty() && cleanedPath(project) != cleanedPath(e->Dir())) {
    auto cut = foreignTimeline(c, project, wanted, copied);
    if (!cut) return cut.error();
    // The id stays empty, which tells runReframe that the cut has no timeline in this project to
    // be the parent.
    return ReframeSource{.timeline = std::move(cut->timeline),
                         .warnings = std::move(cut->warnings)};
  }
  if (wanted.empty()) wanted = c.Tl;
  if (auto live = e->Get(wanted)) {
    // A clone, because runReframe changes size, clips and layers in place and the live timeline
    // has to stay as it was. The parent records the revision that was copied.
    ReframeSource out{.timeline = engine::Clone(*live->timeline), .id = wanted};
    out.timeline.parent = engine::Parent{.id = wanted, .rev = live->rev};
    return out;
  }
  for (const auto& t : e->Timelines())
    if (textfmt::Lower(t->name) == textfmt::Lower(wanted)) {
      auto live = e->Get(t->id);
      if (!live) continue;
      ReframeSource out{.timeline = engine::Clone(*live->timeline), .id = t->id};
      out.timeline.parent = engine::Parent{.id = t->id, .rev = live->rev};
      return out;
    }
  return errs::Hinted(
      errs::Error(errs::Kind::notFound, fmt::format("no timeline {}", textfmt::Quote(wanted))),
      "project.info lists the timelines");
}

errs::Result<server::OpOut> runReframe(server::OpCall& c) {
  std::lock_guard lock(reframeMu);
  // Names left by an earlier run, even one that failed halfway, would otherwise be noted as made
  // by this one.
  copiedComps.clear();
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");

  auto source = reframeSource(c, copiedComps);
  if (!source) return source.error();
  engine::Timeline copy = std::move(source->timeline);
  copy.mint.reset();
  if (source->id.empty()) copy.parent.reset();

  auto frame = newFrame(c);
  if (!frame) return frame.error();
  // The old size has to be read before the new one overwrites it. A timeline without a size takes
  // the project's, then 1920 x 1080, so that the old aspect never divides by zero.
  int64_t oldW = copy.w, oldH = copy.h;
  if (oldW < 1 || oldH < 1) {
    const auto p = e->Project();
    oldW = p->w > 0 ? p->w : 1920;
    oldH = p->h > 0 ? p->h : 1080;
  }
  copy.w = frame->w;
  copy.h = frame->h;

  const std::string follow = c.Str("follow");
  // Zero means no follow keys; it stays so for an empty argument and for "none".
  double window = 0;
  if (!follow.empty() && follow != "none") {
    auto it = followWindow().find(follow);
    if (it == followWindow().end())
      return errs::Error(errs::Kind::invalid, "follow is none, slow, default or fast");
    window = it->second;
  }
  const std::map<std::string, json> told = toldClips(c);

  FitAsk ask{.mode = c.Str("mode") == "fit" ? "fit" : "fill",
             .centre = c.Str("centre").empty() ? "subject" : c.Str("centre"),
             .window = window,
             .oldAspect = double(oldW) / double(oldH),
             .newAspect = double(copy.w) / double(copy.h),
             .rate = copy.fps > 0            ? copy.fps
                     : e->Project()->fps > 0 ? e->Project()->fps
                                             : 24};
  const bool keepGraphics = c.Str("graphics") == "keep";
  // Empty when the old frame is near no listed aspect; a motion clip is then redrawn even with
  // graphics=keep, as there is no shape to give it.
  const std::string oldShape = namedAspect(oldW, oldH);
  std::set<std::string> video;
  for (const engine::Track& t : copy.tracks)
    if (t.kind == "video") video.insert(t.id);
  const engine::Sources sources = e->Src();

  std::vector<Reframed> rows;
  for (size_t i = 0; i < copy.clips.size(); ++i) {
    // Clips on other kinds of track are copied unchanged and get no row in the report.
    if (!video.contains(copy.clips[i].track)) continue;
    engine::Clip& clip = copy.clips.edit(i);
    Reframed row{.clip = clip.id, .track = clip.track};
    const engine::Source* src = sources.find(clip.src);
    if (clip.title) {
      row.what = "redrawn";
    } else if (clip.motion) {
      row.what = "redrawn";
      // A motion clip that already names an aspect is left with it and reported as redrawn; only
      // an empty one is pinned to the old shape.
      if (keepGraphics && clip.motion->aspect.empty() && !oldShape.empty()) {
        clip.motion->aspect = oldShape;
        row.what = "kept";
        row.by = "its old shape " + oldShape + ", fitted";
      }
    } else if (src && src->w > 0 && src->h > 0) {
      ReframeClip(c.Srv, clip, *src, ask, row);
    } else {
      // No source, or one without a known size: ReframeClip divides by the source's height, so
      // such a clip keeps its place.
      row.what = "kept";
    }
    // This comes after the fit, so an entry with only pos_x keeps the fitted scale and height.
    if (auto entry = told.find(clip.id); entry != told.end()) tell(clip, entry->second, row);
    rows.push_back(std::move(row));
  }

  std::string name = textfmt::TrimSpace(c.Str("name"));
  // Built before the copy is moved away below. A timeline "Cut" becomes "Cut 9x16", or "Cut
  // 1000x700" for an unlisted shape.
  if (name.empty()) name = copy.name + " " + interchangeAspect(copy.w, copy.h);
  auto made = e->NewTimelineFrom(name, std::move(copy));

  if (const std::string run = projects::AgentRunOf(c.Ctx); !run.empty()) {
    projects::NoteMade(c.Srv, run, "timeline", made->id, made->name);
    // Of the motion clips, only those whose composition this run copied in are noted; compositions
    // the project already had are not this run's work.
    for (const engine::Clip& clip : made->clips)
      if (clip.motion && copiedComps.contains(clip.motion->name))
        projects::NoteMade(c.Srv, run, "motion", clip.motion->name, clip.motion->name);
  }

  server::OpOut out;
  out.Warnings = std::move(source->warnings);
  out.Note = reframeNote;
  json result = {{"timeline", made->id}, {"name", made->name}, {"width", made->w},
                 {"height", made->h},    {"fps", made->fps},   {"clips", json::array()}};
  for (const Reframed& row : rows) result["clips"].push_back(json::parse(jsonform::toJSON(row)));
  // The rate is changed by an edit on the finished timeline. If that fails the reframe still
  // succeeds: the result keeps the timeline's own rate and a warning says why.
  if (const double fps = c.Num("fps", 0); fps > 0 && std::abs(fps - made->fps) > 1e-6) {
    auto landed = runEditTry(c.Srv, made->id,
                             {server::EditOp{.Name = "timeline.format", .Args = {{"fps", fps}}}},
                             "Rate", false, c.Ctx, "", {}, 0, true);
    if (landed)
      result["fps"] = fps;
    else
      out.Warnings.push_back("the rate stayed: " + landed.error().message());
  }
  out.Result = std::move(result);
  return out;
}

std::map<std::string, server::OpRunner, std::less<>> reframeRunners() {
  return {{"timeline.reframe", runReframe}};
}

}  // namespace tulvo::oprun
