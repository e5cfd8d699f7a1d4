/*
 * Turns the clips that start inside a time range of the timeline into a template folder on disk.
 * runTemplateSave copies the chosen clips, then renumbers their ids and tracks, shifts their times
 * and rewrites the motion inputs that name other clips. Slots are worked out after that, from the
 * caller's list or by scanning the clips, because their targets must carry the new ids. The disk
 * is touched last: the compositions are copied first and template.json is written after them.
 */
#include "internal/server/oprun/template_save.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/motion/compositions.h"
#include "internal/reference/aspect.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/projects/trash.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The name becomes a folder, so it must start with a letter or digit and hold at most 80
// characters. The pattern allows dots, so ".." needs its own check: "Intro 2.1" passes and "a..b"
// does not.
bool goodName(const std::string& name) {
  static const std::regex re("^[A-Za-z0-9][A-Za-z0-9 _.-]{0,79}$");
  return std::regex_match(name, re) && name.find("..") == std::string::npos;
}

// A slot name not yet taken: base, else base2, base3, ...
std::string freeSlotName(const std::vector<Slot>& slots, const std::string& base) {
  auto taken = [&](const std::string& n) {
    return std::any_of(slots.begin(), slots.end(), [&](const Slot& s) { return s.name == n; });
  };
  if (!taken(base)) return base;
  // The list is finite, so some number is always free: with "words" and "words2" taken, this
  // returns "words3".
  for (int n = 2;; ++n)
    if (std::string name = base + std::to_string(n); !taken(name)) return name;
}

// The given name is only a wish. The first slot to ask gets it bare and later ones get a number,
// so the order of calls decides the names.
void addFound(std::vector<Slot>& slots, Slot s) {
  s.name = freeSlotName(slots, s.name);
  slots.push_back(std::move(s));
}

// The params the composition's page declares; none when it is missing or
// its block does not read.
json declaredParams(const std::string& project, const std::string& name) {
  // Checked before the name goes into a path.
  if (!motion::CompositionName(name)) return json::object();
  auto page = safefile::Read(motion::CompositionDir(project, name) + "/index.html");
  if (!page) return json::object();
  auto schema = motion::Schema(*page);
  // An error and an empty schema end alike, with no params, so a composition that can't be read
  // adds no text slots and does not stop the save.
  if (!schema || !*schema) return json::object();
  return **schema;
}

// A value's text as a slot entry spells it: a number as its digits.
std::string entryText(const json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return "";
  return plainValue(*it);
}

// Builds slots from the caller's list. byOld is keyed by the ids the caller knows from the
// timeline, but its clips already carry their new ids: an entry for "c7", saved as t2, gets the
// target t2.
errs::Result<std::vector<Slot>> namedSlots(const json& list,
                                           const std::map<std::string, engine::Clip*>& byOld) {
  std::vector<Slot> slots;
  for (const json& raw : list) {
    // An entry that is no object reads as an empty one, so it meets the same clip check below as
    // an entry with no fields.
    const json entry = raw.is_object() ? raw : json::object();
    const std::string name = entryText(entry, "name");
    const std::string clip = entryText(entry, "clip");
    const std::string field = entryText(entry, "field");
    auto item = byOld.find(clip);
    if (item == byOld.end())
      return errs::Error(
          errs::Kind::invalid,
          fmt::format("slot {}: {} is not a clip saved in the template", name, clip));
    // Read for every entry, also one that joins an earlier slot, so a path that does not resolve
    // is refused here. A missing last key is no error and just leaves the slot without a default.
    auto value = FieldGet(item->second, field);
    if (!value) return errs::Error(fmt::format("slot {}: {}", name, value.error().message()));
    const SlotTarget target{item->second->id, field};
    auto same =
        std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.name == name; });
    // Entries with the same name are one slot with several targets. The first entry sets the type,
    // label and default.
    if (same != slots.end()) {
      same->targets.push_back(target);
      continue;
    }
    Slot s;
    s.name = name;
    s.type = entryText(entry, "type");
    if (auto label = entry.find("label"); label != entry.end() && label->is_string())
      s.label = label->get<std::string>();
    if (*value) s.default_ = **value;
    // A media default is kept as the bare id, as foundSlots does: "media:s1" becomes "s1".
    if (s.type == "media" && s.default_.is_string() &&
        s.default_.get<std::string>().starts_with("media:"))
      s.default_ = s.default_.get<std::string>().substr(6);
    s.targets.push_back(target);
    slots.push_back(std::move(s));
  }
  return slots;
}

}  // namespace

// A clip takes the first branch that fits, so one with a title gives only its words, even if it
// also has a source.
std::vector<Slot> foundSlots(const std::string& project, const std::vector<engine::Clip>& items) {
  std::vector<Slot> slots;
  for (const engine::Clip& item : items) {
    if (item.title) {
      addFound(slots,
               {"words", "text", "Words of a title", item.title->text, {{item.id, "title.text"}}});
    } else if (item.motion) {
      const engine::Motion& m = *item.motion;
      const json params = declaredParams(project, m.name);
      for (const auto& [param, decl] : params.items()) {  // name order
        if (!decl.is_object()) continue;
        const std::string type = decl.value("type", "");
        // Only text params become slots here; params of other types stay as the clip has them.
        if (type != "string" && type != "text") continue;
        const std::string label = decl.contains("label") && decl["label"].is_string()
                                      ? decl["label"].get<std::string>()
                                      : param;
        // The clip's own value wins over the declared default. With neither, the default stays
        // null, which means none.
        json def = decl.value("default", json());
        if (auto own = m.params.find(param); own != m.params.end()) def = own->second;
        addFound(slots, {param,
                         "text",
                         fmt::format("{} ({})", label, m.name),
                         def,
                         {{item.id, "motion.params." + param}}});
      }
      // Inputs without the "media:" prefix are passed over; in a saved clip those name other clips
      // of the template.
      for (const auto& [input, value] : m.inputs)
        if (value.starts_with("media:"))
          addFound(slots, {input,
                           "media",
                           "A picture the motion clip reads",
                           value.substr(6),
                           {{item.id, "motion.inputs." + input}}});
    } else if (!item.src.empty()) {
      addFound(slots, {"media", "media", "A shot", item.src, {{item.id, "src"}}});
    }
  }
  return slots;
}

errs::Result<server::OpOut> runTemplateSave(server::OpCall& c) {
  const std::string name = textfmt::TrimSpace(c.Str("name"));
  if (!goodName(name))
    return errs::Error(
        errs::Kind::invalid,
        fmt::format(
            "a template's name is letters, digits, spaces, dots, dashes and underscores: {}",
            textfmt::Quote(name)));
  auto view = c.View();
  if (!view) return view.error();
  const engine::Timeline& tl = *view->timeline;
  const int64_t from = c.Int("from", 0), to = c.Int("to", 0);
  // Both ends default to 0, so a call that gives neither is refused here too.
  if (to <= from) return errs::Error(errs::Kind::invalid, "to comes after from");

  const std::vector<std::string> only = c.Strs("tracks");
  std::vector<engine::Clip> items;
  // Only the start counts, and the range is half open: from 0 to 100 takes a clip at 90 with its
  // whole length, but not one at 100.
  for (const engine::Clip& cl : tl.clips)
    if (cl.at >= from && cl.at < to &&
        (only.empty() || std::find(only.begin(), only.end(), cl.track) != only.end()))
      items.push_back(cl);
  if (items.empty())
    return errs::Error(errs::Kind::invalid,
                       fmt::format("no clip starts between {} and {}", from, to));

  // Tracks are numbered in the timeline's order, counting only those that hold a chosen clip: V2,
  // V5 and A3 become V1, V2 and A1.
  std::map<std::string, std::string> trackOf;
  int videos = 0, audios = 0;
  for (const engine::Track& t : tl.tracks)
    if (std::any_of(items.begin(), items.end(),
                    [&](const engine::Clip& i) { return i.track == t.id; }))
      trackOf[t.id] =
          t.kind == "audio" ? fmt::format("A{}", ++audios) : fmt::format("V{}", ++videos);

  // Sorted before the ids are given, so t1 starts earliest. Clips with the same start keep their
  // timeline order.
  std::stable_sort(items.begin(), items.end(),
                   [](const engine::Clip& a, const engine::Clip& b) { return a.at < b.at; });
  std::map<std::string, std::string> newID;
  // Runs parallel to items, so items must keep its order until byOld is built.
  std::vector<std::string> oldID;
  std::map<std::string, int> links;
  for (size_t i = 0; i < items.size(); ++i) {
    oldID.push_back(items[i].id);
    newID[items[i].id] = fmt::format("t{}", i + 1);
    if (!items[i].link.empty()) ++links[items[i].link];
  }

  std::vector<std::string> compositions;
  // A second pass, because an input may name a clip that comes later and newID must be complete
  // first.
  for (engine::Clip& item : items) {
    item.id = newID[item.id];
    item.at -= from;
    if (auto t = trackOf.find(item.track); t != trackOf.end()) item.track = t->second;
    // A link held by one saved clip has lost its partner, so it is cleared.
    if (!item.link.empty() && links[item.link] < 2) item.link.clear();
    if (!item.motion) continue;
    // The inputs are edited below, so the clip gets its own Motion first.
    item.motion = engine::CloneMotion(item.motion);
    auto& inputs = item.motion->inputs;
    // Media inputs stay, clip ids are renamed, and an input naming a clip outside the selection is
    // dropped. erase already returns the next position, so only the other branches advance.
    for (auto it = inputs.begin(); it != inputs.end();) {
      if (it->second.starts_with("media:")) {
        ++it;
      } else if (auto to = newID.find(it->second); to != newID.end()) {
        it->second = to->second;
        ++it;
      } else {
        it = inputs.erase(it);
      }
    }
    const std::string& comp = item.motion->name;
    // The name becomes a folder of the template and of every project it
    // is laid down in.
    if (!motion::CompositionName(comp))
      return errs::Error(errs::Kind::invalid,
                         fmt::format("the composition {} is not a name in the Motion folder",
                                     textfmt::Quote(comp)));
    if (std::find(compositions.begin(), compositions.end(), comp) == compositions.end())
      compositions.push_back(comp);
  }

  MotionTemplate t;
  t.name = t.title = name;
  t.about = c.Str("about");
  t.aspect = reference::AspectName(tl.w, tl.h);
  t.fps = tl.fps;
  // The furthest end, not to minus from: a clip at 90 with length 50, saved from 0 to 100, makes
  // the length 140.
  for (const engine::Clip& item : items) t.len = std::max(t.len, item.at + item.len);
  t.bundled = compositions;
  t.saved = textfmt::RFC3339(
      std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()));

  const std::string project = c.Srv.Dir();
  const auto slotsArg = c.Args.find("slots");
  if (slotsArg != c.Args.end() && slotsArg->second.is_array() && !slotsArg->second.empty()) {
    // Holds pointers into items, so it must be done with before items is moved into the template.
    std::map<std::string, engine::Clip*> byOld;
    for (size_t i = 0; i < items.size(); ++i) byOld[oldID[i]] = &items[i];
    auto named = namedSlots(slotsArg->second, byOld);
    if (!named) return named.error();
    t.slots = std::move(*named);
  } else {
    t.slots = foundSlots(project, items);
  }
  t.items = std::move(items);

  const fs::path folder = fs::path(templatesDir(c.Srv)) / name;
  if (auto st = safefile::MakeDirs((folder / "Motion").string(), 0755); !st) return st.error();
  // An earlier copy is removed first, or files since deleted from the composition would survive a
  // second save. Removing a folder that does not exist is no error.
  for (const std::string& comp : compositions) {
    const fs::path into = folder / "Motion" / comp;
    std::error_code ec;
    fs::remove_all(into, ec);
    errs::Status st = ec ? errs::Error::System("remove", into.string(), ec)
                         : projects::CopyTree(motion::CompositionDir(project, comp), into);
    if (!st) return errs::Error(fmt::format("the composition {}: {}", comp, st.error().message()));
  }
  // Written last, so in a new folder a failed copy leaves no template.json and the listing passes
  // the folder over.
  if (auto st = safefile::Write((folder / "template.json").string(), templateText(t), 0644); !st)
    return st.error();

  std::vector<std::string> listed;
  for (const Slot& s : t.slots) listed.push_back(fmt::format("{} ({})", s.name, s.type));
  server::OpOut out;
  out.Result = {{"name", t.name},
                {"folder", folder.string()},
                {"clips", t.items.size()},
                {"len", t.len},
                {"slots", json::parse(jsonform::toJSON(t.slots))},
                {"compositions", compositions}};
  out.Note = fmt::format("Slots: {}. Lay it down with template.apply", fmt::join(listed, ", "));
  return out;
}

}  // namespace tulvo::oprun
