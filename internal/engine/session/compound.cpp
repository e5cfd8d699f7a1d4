// Compound clips: a range of a timeline moved into a nested timeline that
// one clip stands for, opened up again, and the source that stands for a
// timeline. Every change goes through Apply and AddSources, each of which
// locks for itself.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/engine/session/project_record.h"

namespace tulvo::engine {
namespace {

constexpr const char* kCompoundBin = "compounds";
constexpr const char* kCompoundBinName = "Compound clips";

Bin compoundBin() {
  Bin b;
  b.id = kCompoundBin;
  b.name = kCompoundBinName;
  return b;
}

Media plate(const std::string& url) {
  Media m;
  m.key = "plate";
  m.kind = "plate";
  m.label = "Timeline";
  m.url = url;
  return m;
}

std::string compoundID(const std::string& timeline) { return "tl_" + timeline; }

// The source that stands for a timeline before its first render.
Source compoundSource(const Timeline& t) {
  Source s;
  s.id = compoundID(t.id);
  s.name = t.name;
  s.frames = std::max<int64_t>(Length(t), 1);
  s.fps = t.fps;
  s.w = t.w;
  s.h = t.h;
  s.compound = t.id;
  s.media = {plate("")};
  s.stacked = true;
  return s;
}

bool locked(const Timeline& t, const std::string& id) {
  const Track* tr = track(t, id);
  return tr && tr->lock;
}

// The splits that cut the timeline at the two frames: for each, one split
// across the unlocked tracks when an unlocked clip runs over the frame.
// Clips of locked tracks are left out, as the splits cannot cut them.
std::vector<Op> cutsAt(const Timeline& t, int64_t from, int64_t to) {
  std::vector<Op> out;
  for (int64_t f : {from, to})
    for (const Clip& c : t.clips) {
      if (c.at >= f || End(c) <= f || locked(t, c.track)) continue;
      Op o;
      o.op = "split";
      o.at = f;
      out.push_back(std::move(o));
      break;
    }
  return out;
}

errs::Error refusal(const EditError& e) {
  errs::Error err(errs::Kind::refused, e.message());
  return e.Hint.empty() ? err : errs::Hinted(std::move(err), e.Hint);
}

// A refusal as the answer of a step that was not made.
Result refusedStep(const EditError& e, int64_t rev) {
  Result r;
  r.status = Outcome::error;
  r.error = e.message();
  r.hint = e.Hint;
  if (e.Index >= 0) r.op_index = e.Index;
  r.revision = rev;
  return r;
}

Request requestOf(std::string label, const std::string& by, std::vector<Op> ops) {
  Request r;
  r.label = std::move(label);
  r.by = by;
  r.ops = std::move(ops);
  return r;
}

bool uses(const Clip& c, const std::string& src) {
  if (c.src == src) return true;
  return std::any_of(c.angles.begin(), c.angles.end(),
                     [&](const Angle& a) { return a.src == src; });
}

}  // namespace

errs::Result<Compounded> Engine::Compound(const std::string& id, int64_t from, int64_t to,
                                          const std::vector<std::string>& tracks,
                                          const std::string& name, const std::string& by) {
  std::optional<Live> live = Get(id);
  if (!live) return ErrNoTimeline();
  const Timeline& parent = *live->timeline;
  if (from < 0 || from >= to)
    return errs::Error(errs::Kind::invalid, "a compound needs from before to");
  const std::string title = name.empty() ? fmt::format("{} compound", parent.name) : name;
  const engine::Sources src = Src();

  const std::vector<Op> cuts = cutsAt(parent, from, to);
  Applied cut = engine::Apply(src, parent, cuts);
  if (!cut) return refusal(cut.error());
  // Clips of a locked track stay on the parent: the lift can't take them,
  // so the nested timeline must not hold them too.
  auto chosenTrack = [&](const std::string& tr) {
    if (locked(parent, tr)) return false;
    return tracks.empty() || std::find(tracks.begin(), tracks.end(), tr) != tracks.end();
  };
  std::vector<Clip> chosen;
  for (const Clip& c : cut.timeline().clips)
    if (c.at >= from && End(c) <= to && chosenTrack(c.track)) chosen.push_back(c);
  if (chosen.empty())
    return errs::Error(errs::Kind::invalid, "there is nothing in that range to put in a compound");

  std::string picture = "-", sound = "-";
  for (const Clip& c : chosen) {
    const Track* tr = track(parent, c.track);
    if (!tr) continue;
    if (tr->kind == "video" && picture == "-") picture = tr->id;
    if (tr->kind == "audio" && sound == "-") sound = tr->id;
  }
  std::vector<std::string> lifted;
  for (const std::string& tr : tracks)
    if (!locked(parent, tr)) lifted.push_back(tr);

  Op paste;
  paste.op = "paste";
  paste.items = chosen;
  paste.at = -from;
  auto parentOps = [&](const std::string& source) {
    std::vector<Op> ops = cuts;
    Op lift;
    lift.op = "lift";
    lift.from = from;
    lift.to = to;
    lift.tracks = lifted;
    ops.push_back(std::move(lift));
    Op put;
    put.op = "overwrite";
    put.src = source;
    put.len = to - from;
    put.at = from;
    put.v = picture;
    put.a = sound;
    ops.push_back(std::move(put));
    return ops;
  };

  // The parent's step is tried first with the source the nested timeline
  // will have, so that a refusal leaves nothing made behind.
  Source planned;
  planned.id = compoundID("");
  planned.name = title;
  planned.fps = parent.fps;
  planned.w = parent.w;
  planned.h = parent.h;
  planned.media = {plate("")};
  planned.frames = 1;
  for (const Clip& c : chosen) planned.frames = std::max(planned.frames, End(c) - from);
  engine::Sources::Map withPlanned(src.begin(), src.end());
  withPlanned.insert_or_assign(planned.id, planned);
  if (Applied tried =
          engine::Apply(engine::Sources(std::move(withPlanned)), parent, parentOps(planned.id));
      !tried)
    return Compounded{nullptr, refusedStep(tried.error(), live->rev)};

  const std::shared_ptr<const engine::Project> project = Project();
  const bool hadBin = std::any_of(project->bins.begin(), project->bins.end(),
                                  [](const Bin& b) { return b.id == kCompoundBin; });
  auto made = NewTimelineAs(title, "", parent.w, parent.h, parent.fps);
  if (!made) return made.error();
  const std::string nestedID = (*made)->id;
  // A source of that id left from an earlier timeline is not this one's to
  // take out.
  const std::string sourceID = Src().find(compoundID(nestedID)) ? "" : compoundID(nestedID);

  Request fill = requestOf("Made from " + parent.name, by, {paste});
  auto filled = Apply(nestedID, std::move(fill));
  if (!filled || filled->status != Outcome::ok) {
    dropCompound(nestedID, sourceID, !hadBin);
    if (!filled) return filled.error();
    return errs::Error(errs::Kind::refused, filled->error);
  }
  std::shared_ptr<const Timeline> nested = filled->timeline;
  auto source = AsSource(nestedID);
  if (!source) {
    dropCompound(nestedID, sourceID, !hadBin);
    return source.error();
  }

  Request step = requestOf("Compound " + title, by, parentOps(source->id));
  step.base_revision = live->rev;
  // A parent still at revision 0 is checked too.
  step.exact = true;
  auto stepped = Apply(id, std::move(step));
  if (!stepped || stepped->status != Outcome::ok) {
    dropCompound(nestedID, sourceID, !hadBin);
    if (!stepped) return stepped.error();
    return Compounded{nullptr, std::move(*stepped)};
  }
  return Compounded{std::move(nested), std::move(*stepped)};
}

void ProjectRecord::dropSource(const std::string& id, const std::string& emptiedBin) {
  auto next = std::make_shared<engine::Project>(*project_);
  std::erase_if(next->sources, [&](const Source& s) { return s.id == id; });
  for (Bin& b : next->bins) std::erase(b.sources, id);
  if (!emptiedBin.empty())
    std::erase_if(next->bins,
                  [&](const Bin& b) { return b.id == emptiedBin && b.sources.empty(); });
  Sources::Map m(src_.begin(), src_.end());
  m.erase(id);
  publish(std::move(next), engine::Sources(std::move(m)));
}

void Engine::dropCompound(const std::string& nested, const std::string& source, bool madeBin) {
  std::lock_guard lock(mu_);
  for (const auto& t : timelines_.all()) {
    if (t->id == nested || source.empty()) continue;
    for (const Clip& c : t->clips)
      if (uses(c, source)) return;
  }
  if (!source.empty() && record_.sources().find(source))
    record_.dropSource(source, madeBin ? kCompoundBin : "");
  if (timelines_.live(nested)) (void)timelines_.remove(nested);
}

errs::Result<Result> Engine::Decompose(const std::string& id, const std::string& clipID,
                                       const std::string& by) {
  std::optional<Live> live = Get(id);
  if (!live) return ErrNoTimeline();
  const Timeline& outer = *live->timeline;
  const Clip* c = clip(outer, clipID);
  if (!c) return errs::Error(errs::Kind::notFound, fmt::format("no clip {}", clipID));
  const engine::Sources src = Src();
  const std::string name = ClipName(src, *c);
  const Source* s = src.find(c->src);
  if (!s || s->compound.empty())
    return errs::Error(errs::Kind::invalid, fmt::format("{} is not a compound clip", name));
  if (Rate(*c) != 1 || Ramped(*c))
    return errs::Error(
        errs::Kind::refused,
        fmt::format("{} plays at another speed: set it back to 1 to open it up", name));
  std::optional<Live> inner = Get(s->compound);
  if (!inner) return ErrNoTimeline();

  const int64_t in = c->in, out = plus(c->in, c->len);
  Applied cut = engine::Apply(src, *inner->timeline, cutsAt(*inner->timeline, in, out));
  if (!cut) return refusal(cut.error());
  std::vector<Clip> chosen;
  for (const Clip& n : cut.timeline().clips) {
    if (n.at >= in && End(n) <= out) {
      chosen.push_back(n);
      continue;
    }
    // The splits leave a locked track whole, so a clip there that runs over
    // either end would be left out of what opens up.
    const bool crosses = (n.at < in && End(n) > in) || (n.at < out && End(n) > out);
    if (crosses && locked(cut.timeline(), n.track))
      return errs::Error(
          errs::Kind::refused,
          fmt::format("{} can't be opened up whole: {} runs past its ends on a locked track of {}; "
                      "unlock {} there first",
                      name, ClipName(src, n), inner->timeline->name, n.track));
  }

  // The paste lays each clip on its own track over whatever is there, so a
  // compound clip moved to another track would clear the outer clips in
  // the way: those are refused, naming the first.
  const int64_t shift = c->at - c->in;
  std::unordered_set<std::string> going{c->id};
  for (size_t i : linkedPlaces(outer, c->link)) going.insert(outer.clips[i].id);
  for (const Clip& n : chosen) {
    const int64_t lands = plus(n.at, shift), ends = plus(lands, n.len);
    for (const Clip& o : outer.clips) {
      if (going.contains(o.id) || o.track != n.track) continue;
      if (o.at < ends && End(o) > lands)
        return errs::Error(errs::Kind::conflict,
                           fmt::format("there is no room to open up {}: {} is in the way", name,
                                       ClipName(src, o)));
    }
  }

  Op drop;
  drop.op = "delete";
  drop.clips = {c->id};
  Op paste;
  paste.op = "paste";
  paste.items = std::move(chosen);
  paste.at = shift;
  Request req = requestOf("Open up " + name, by, {drop, paste});
  req.base_revision = live->rev;
  req.exact = true;
  return Apply(id, std::move(req));
}

errs::Result<Source> Engine::AsSource(const std::string& id) {
  std::optional<Live> live = Get(id);
  if (!live) return ErrNoTimeline();
  const std::string sid = compoundID(id);
  const engine::Sources before = Src();
  if (const Source* s = before.find(sid)) return *s;
  AddSources(compoundBin(), {compoundSource(*live->timeline)});
  const engine::Sources now = Src();
  const Source* s = now.find(sid);
  if (!s) return errs::Error(errs::Kind::notFound, fmt::format("no source {}", sid));
  return *s;
}

void Engine::UpdateCompound(const std::string& id, int64_t frames, const std::string& plateFile,
                            const std::string& audio) {
  const engine::Sources src = Src();
  const Source* stored = src.find(id);
  if (!stored) return;
  Source s = *stored;
  s.frames = std::max<int64_t>(frames, 1);
  s.media = {plate(plateFile)};
  s.audio = audio;
  if (std::optional<Live> live = s.compound.empty() ? std::nullopt : Get(s.compound)) {
    s.name = live->timeline->name;
    s.w = live->timeline->w;
    s.h = live->timeline->h;
    s.fps = live->timeline->fps;
  }
  AddSources(compoundBin(), {s});
}

}  // namespace tulvo::engine
