/*
 * Lays a motion template down on the open timeline, with its slots filled, as one timeline.paste.
 * runTemplateApply works on a copy of the template's items: it fills the slots, brings the
 * compositions those items need into the project, converts frames to the timeline's rate, chooses
 * video tracks and then pastes. That order matters, since slots decide which items are left out,
 * which decides which compositions are needed, and free tracks can be judged only in the
 * timeline's own frames. templateComposition returns the name a composition ends up with, which
 * may differ from the template's.
 */
#include "internal/server/oprun/template_apply.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "internal/engine/model/sources.h"
#include "internal/engine/session/engine.h"
#include "internal/motion/compositions.h"
#include "internal/motion/hash.h"
#include "internal/motion/making.h"
#include "internal/reference/aspect.h"
#include "internal/safefile/write.h"
#include "internal/server/oprun/edit.h"
#include "internal/server/projects/trash.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Rounds to the nearest frame: 12 frames at a ratio of 1.2 make 14.4, so 14.
int64_t scaled(int64_t v, double k) { return std::llround(double(v) * k); }

// n of "V<n>"; none for any other track.
std::optional<int64_t> videoTrack(const std::string& track) {
  if (track.size() < 2 || track[0] != 'V') return std::nullopt;
  for (size_t i = 1; i < track.size(); ++i)
    if (track[i] < '0' || track[i] > '9') return std::nullopt;
  return std::strtoll(track.c_str() + 1, nullptr, 10);
}

std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The number must use up the whole text, so "12px" is refused, and so are "inf" and "nan", which
  // strtod itself would accept.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The pointer leads into items and holds only while the vector is not resized; null when no item
// has the id.
engine::Clip* itemNamed(std::vector<engine::Clip>& items, const std::string& id) {
  for (engine::Clip& i : items)
    if (i.id == id) return &i;
  return nullptr;
}

// The lowest base that puts every picture item on a video track free over
// its frames: a missing track is free, a locked one never is. The answer is
// 1 or one past a base some item cannot take.
int64_t roomyBase(const engine::Timeline& tl, const std::vector<engine::Clip>& items, int64_t at) {
  // The bases that at least one item cannot take.
  std::set<int64_t> taken;
  for (const engine::Clip& item : items) {
    const auto m = videoTrack(item.track);
    if (!m) continue;
    const int64_t from = at + item.at, to = from + item.len;
    for (const engine::Track& tr : tl.tracks) {
      const auto n = videoTrack(tr.id);
      // Tracks below the item's own number would need a base under 1. An id such as V01 is skipped
      // because pasted clips are given tracks written as V1.
      if (!n || *n < *m || tr.id != fmt::format("V{}", *n)) continue;
      const bool busy = tr.lock || tr.kind != "video" ||
                        std::any_of(tl.clips.begin(), tl.clips.end(), [&](const engine::Clip& o) {
                          // The end frame is not part of a clip, so one that stops just where the
                          // item starts does not clash.
                          return o.track == tr.id && o.at < to && o.at + o.len > from;
                        });
      // An item on Vm goes to V(base + m - 1), so a busy Vn rules out base n - m + 1: for an item
      // on V2, a busy V3 bars base 2.
      if (busy) taken.insert(*n - *m + 1);
    }
  }
  int64_t base = 1;
  while (taken.count(base)) ++base;
  return base;
}

// Keeps the error's kind and puts the slot's name before its message, so the caller can tell which
// value was wrong.
errs::Error slotError(const Slot& s, const errs::Error& e) {
  return errs::Error(e.kind(), fmt::format("slot {}: {}", s.name, e.message()));
}

}  // namespace

// Converts each frame count of a clip by the ratio k, keyframes of the clip and of its motion
// included, so the animation keeps its place in time. Values and speeds that are not frame counts
// are left alone.
void scaleClip(engine::Clip& c, double k) {
  c.at = scaled(c.at, k);
  c.in = scaled(c.in, k);
  c.fade_in = scaled(c.fade_in, k);
  c.fade_out = scaled(c.fade_out, k);
  c.dissolve = scaled(c.dissolve, k);
  // A clip never shrinks to nothing: 1 frame at a ratio of 0.4 would round to 0.
  c.len = std::max<int64_t>(1, scaled(c.len, k));
  for (auto& [name, keys] : c.anim)
    for (engine::Key& key : keys) key.f = scaled(key.f, k);
  if (c.motion)
    for (auto& [name, keys] : c.motion->keys)
      for (engine::Key& key : keys) key.f = scaled(key.f, k);
}

// Finds or makes the project's composition for one the template names. A starter is reused or
// created under the starter's own name; otherwise the template's copy is compared with the
// project's and brought in when they differ. The caller must use the returned name in its clips.
errs::Result<std::string> templateComposition(const server::Server& s, const MotionTemplate& t,
                                              const std::string& name) {
  const std::string project = s.Dir();
  if (auto st = t.starters.find(name); st != t.starters.end() && !st->second.empty()) {
    const std::string& starter = st->second;
    if (motion::FromStarter(project, starter, starter)) return starter;
    return motion::Create(project, starter, starter, "");
  }
  const errs::Error lost(errs::Kind::notFound,
                         fmt::format("the template {} has lost its composition {}", t.name, name));
  // The name comes from a file anyone may have written: it must stay one
  // folder inside the template's and the project's Motion folders.
  if (!motion::CompositionName(name) || t.folder.empty()) return lost;
  const fs::path copy = fs::path(templatesDir(s)) / t.folder / "Motion" / name;
  std::error_code ec;
  // A folder without index.html does not count as a composition. The error code form reports a
  // missing path as false and does not throw.
  if (!fs::is_regular_file(copy / "index.html", ec)) return lost;
  auto theirs = motion::Hash(copy.string());
  if (!theirs) return theirs.error();
  const std::string here = motion::CompositionDir(project, name);
  // Same name and same content means the project already has it, so applying a template twice does
  // not copy it twice. If the project's folder can't be hashed, a new copy is made.
  if (fs::is_directory(here, ec))
    if (auto ours = motion::Hash(here); ours && *ours == *theirs) return name;
  // The project may hold something else under this name, so the copy goes in under a free one.
  const std::string used = motion::FreeName(project, name);
  const std::string dir = motion::CompositionDir(project, used);
  if (auto st = safefile::MakeDirs(fs::path(dir).parent_path().string(), 0755); !st)
    return st.error();
  if (auto st = projects::CopyTree(copy, dir); !st) return st.error();
  if (auto st = motion::Vendor(dir); !st)
    return errs::Error(fmt::format("{}: {}", used, st.error().message()));
  return used;
}

errs::Result<server::OpOut> runTemplateApply(server::OpCall& c) {
  auto found = templateOf(c.Srv, c.Str("name"));
  if (!found) return found.error();
  const MotionTemplate& t = *found;
  auto view = c.View();
  if (!view) return view.error();
  const engine::Timeline& tl = *view->timeline;
  const int64_t at = c.Int("at", 0);

  server::OpOut out;
  // A different shape only earns a warning; the template is still laid down.
  if (const std::string shape = reference::AspectName(tl.w, tl.h);
      !t.aspect.empty() && t.aspect != shape)
    out.Warnings.push_back(fmt::format(
        "made for {}; this timeline is {} (timeline.format aspect changes it)", t.aspect, shape));

  std::vector<engine::Clip> items = t.items;  // the template stays as it was read

  json values = json::object();
  if (auto v = c.Args.find("values"); v != c.Args.end() && v->second.is_object())
    values = v->second;
  // An unknown slot name is refused before anything is filled, and the message lists the names
  // that would work.
  for (const auto& [key, value] : values.items()) {
    if (std::any_of(t.slots.begin(), t.slots.end(), [&](const Slot& s) { return s.name == key; }))
      continue;
    std::vector<std::string> names;
    for (const Slot& s : t.slots) names.push_back(s.name);
    return errs::Error(errs::Kind::invalid,
                       fmt::format("{} has no slot {}; it has: {}", t.name, textfmt::Quote(key),
                                   fmt::join(names, ", ")));
  }

  auto e = c.Srv.Engine();
  // Without an engine the list is empty, so a media slot finds no source.
  const engine::Sources sources = e ? e->Src() : engine::Sources{};
  std::set<std::string> leftOut;
  for (const Slot& slot : t.slots) {
    const bool given = values.contains(slot.name);
    // A slot left out takes its default and then goes through the same checks as a given value.
    json value = given ? values[slot.name] : slot.default_;
    if (slot.type == "media") {
      const std::string id = value.is_string() ? value.get<std::string>() : "";
      const engine::Source* src = id.empty() ? nullptr : sources.find(id);
      if (src) {
        for (const SlotTarget& target : slot.targets) {
          engine::Clip* item = itemNamed(items, target.item);
          // A target whose item is not in the template is passed over.
          if (!item) continue;
          if (target.field != "src") {
            if (auto st = FieldSet(*item, target.field, "media:" + id); !st)
              return slotError(slot, st.error());
            continue;
          }
          item->src = id;
          // The template's in point belonged to its own footage, so the new source starts at its
          // first frame.
          item->in = 0;
          item->media.clear();
          // Counted at the template's rate, because the items are not yet converted to the
          // timeline's.
          const int64_t n = engine::Len(*src, t.fps);
          if (!src->still && n > 0 && n < item->len) {
            out.Warnings.push_back(
                fmt::format("{} is shorter ({} frames) than its place in the template ({}): it "
                            "ends early",
                            id, n, item->len));
            // A source of 60 frames in a place of 100 leaves the clip 60 long; later items do not
            // move up.
            item->len = n;
          }
        }
      } else if (given) {
        return errs::Error(errs::Kind::notFound,
                           fmt::format("slot {}: no source {} (inspect what=sources lists them)",
                                       slot.name, textfmt::Quote(id)));
      } else {
        // Only items whose picture was to come from the slot are dropped; one that merely uses it
        // in another field stays, with that field as the template had it.
        for (const SlotTarget& target : slot.targets)
          if (target.field == "src") leftOut.insert(target.item);
        out.Warnings.push_back(fmt::format("slot {} ({}) was not given: what it fills is left out",
                                           slot.name, slot.label));
      }
      // Media slots are finished here; the general FieldSet below is for the other types.
      continue;
    }
    // An empty colour is not checked here and goes on to FieldSet as it is.
    if (slot.type == "color" && value.is_string() && !value.get<std::string>().empty()) {
      static const std::regex hex("^#[0-9a-fA-F]{6}$");
      if (!std::regex_match(value.get<std::string>(), hex))
        return errs::Error(errs::Kind::invalid,
                           fmt::format("slot {} takes a colour as #rrggbb", slot.name));
    }
    // A number may come as text: " 12.5 " becomes 12.5, while a JSON number passes through
    // unchanged.
    if (slot.type == "number" && value.is_string()) {
      auto n = number(textfmt::TrimSpace(value.get<std::string>()));
      if (!n)
        return errs::Error(errs::Kind::invalid, fmt::format("slot {} takes a number", slot.name));
      value = *n;
    }
    for (const SlotTarget& target : slot.targets)
      if (engine::Clip* item = itemNamed(items, target.item))
        if (auto st = FieldSet(*item, target.field, value); !st) return slotError(slot, st.error());
  }

  json compositions = json::object();
  // The template's composition names against the ones used in the project, so a composition shared
  // by several items is brought in once.
  std::map<std::string, std::string> drawn;
  for (const engine::Clip& item : items) {
    if (!item.motion || leftOut.count(item.id) || drawn.count(item.motion->name)) continue;
    auto used = templateComposition(c.Srv, t, item.motion->name);
    if (!used) return used.error();
    drawn[item.motion->name] = *used;
    compositions[item.motion->name] = *used;
  }

  // Rates within 0.001 of each other count as equal and nothing is rescaled; a 25 fps template on
  // a 30 fps timeline gives 1.2.
  const double k = t.fps > 0 && std::abs(tl.fps - t.fps) > 0.001 ? tl.fps / t.fps : 1;
  std::vector<engine::Clip> copies;
  for (const engine::Clip& item : items) {
    if (leftOut.count(item.id)) continue;
    engine::Clip copy = item;
    if (copy.motion) {
      // The loop above entered a name for the motion of each item that is kept, so this lookup
      // finds one.
      copy.motion->name = drawn[item.motion->name];
      // Inputs that name an item left out would point at nothing in the paste.
      std::erase_if(copy.motion->inputs, [&](const auto& in) { return leftOut.count(in.second); });
    }
    if (k != 1) scaleClip(copy, k);
    copies.push_back(std::move(copy));
  }
  // A video track asked for becomes the base without a check for room; anything else falls back to
  // the lowest free base.
  const auto asked = videoTrack(c.Str("track"));
  const int64_t base = asked ? *asked : roomyBase(tl, copies, at);
  json paste = json::array();
  std::vector<std::pair<std::string, int64_t>> places;  // track and first frame of each
  for (engine::Clip& copy : copies) {
    // With base 3 an item on V2 goes to V4, so the template's layers keep their order. Items on
    // other tracks keep the track they name.
    if (auto m = videoTrack(copy.track)) copy.track = fmt::format("V{}", base + *m - 1);
    // Noted in the timeline's frames, to pick out the pasted clips after the edit.
    places.emplace_back(copy.track, at + copy.at);
    paste.push_back(clipMap(copy));
  }
  if (paste.empty())
    return errs::Error(errs::Kind::invalid, "nothing to lay down: give its media slots");

  server::EditOp op{.Name = "timeline.paste", .Args = {{"items", paste}, {"at", at}}};
  auto landed = RunEdit(c.Srv, c.Ctx, c.Tl, {op}, "Template " + t.name, "", false, {}, 0);
  if (!landed) return landed.error();

  // The batch's own new clips: a paste over a clip can split it, and the
  // piece it leaves gets a new id too, but never where a pasted clip starts.
  json clips = json::array();
  const std::set<std::string> added(landed->added.begin(), landed->added.end());
  // An edit that opened a proposal is read back from it.
  server::OpCall reread = c;
  // Only the copy of the call is pointed at the proposal, so c keeps its own draft.
  if (landed->proposal.is_object()) reread.Ctx.Draft = landed->proposal.value("id", c.Ctx.Draft);
  // The edit has landed by now, so a failed read back does not turn it into an error; the list of
  // clips just stays empty.
  if (auto after = reread.View())
    for (const engine::Clip& cl : after->timeline->clips)
      if (added.count(cl.id) &&
          std::find(places.begin(), places.end(), std::pair{cl.track, cl.at}) != places.end())
        clips.push_back(cl.id);

  // The compositions map gives the template's names with the project's, and len is the template's
  // length in the timeline's frames.
  out.Result = {{"template", t.name},           {"at", at},
                {"clips", std::move(clips)},    {"compositions", std::move(compositions)},
                {"revision", landed->revision}, {"len", std::llround(double(t.len) * k)}};
  if (!landed->proposal.is_null()) out.Result["proposal"] = landed->proposal;
  out.Note =
      "Change any of it as usual: motion.set for a motion clip's words and colours, the clips "
      "themselves for timing";
  return out;
}

}  // namespace tulvo::oprun
