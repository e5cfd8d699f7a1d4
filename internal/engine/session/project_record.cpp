// The project's settings, its grade stills and the facts about sources that
// the backend learns after import, and the project file.
#include "internal/engine/session/project_record.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// Keeps an immutable project record, and a map of its sources by id, in step with the project
// file. A setter copies the record, edits the copy and hands it to publish, which swaps it in,
// saves and then sends one event, in that order. A change to the sources must also hand over a new
// map, or list and map would disagree. An unknown source id returns before publish, so record, map
// and file stay untouched. Nothing here locks, so calls that change the record must not overlap.
bool isLevel(const std::string& level) {
  return level == "plan" || level == "edit" || level == "all";
}

// The first source of the record's list with the id, or null.
template <class P>
auto* sourceIn(P& p, const std::string& id) {
  // A const record gives a pointer to const, one being built gives a pointer to write through. The
  // call to front() is not evaluated inside decltype, so an empty list does no harm.
  decltype(&p.sources.front()) found = nullptr;
  for (auto& s : p.sources)
    if (s.id == id) {
      found = &s;
      break;
    }
  return found;
}

errs::Error noSource(const std::string& id) { return errs::Error(fmt::format("no source {}", id)); }

// The number of an id of the form "still" and digits, anything after them
// ignored; none for other ids.
std::optional<int64_t> stillNumber(std::string_view id) {
  constexpr std::string_view prefix = "still";
  if (!id.starts_with(prefix)) return std::nullopt;
  id.remove_prefix(prefix.size());
  // The digit is asked for first because from_chars would also take a minus sign and read
  // "still-3" as -3.
  if (id.empty() || id.front() < '0' || id.front() > '9') return std::nullopt;
  int64_t n = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  // A number beyond int64_t ends here as none, while "still5b" stops at the b without an error and
  // gives 5.
  if (ec != std::errc()) return std::nullopt;
  return n;
}

bool isKey(const engine::Still& s, const std::string& key) { return s.id == key || s.name == key; }

// The source map of a record's list; the first of two sources with one id.
Sources mapOf(const Project& p) {
  Sources::Map m;
  for (const Source& s : p.sources) m.emplace(s.id, s);
  return Sources(std::move(m));
}

}  // namespace

errs::Result<Project> ReadProject(const std::string& dir) {
  auto bytes = safefile::Read(dir + "/project.tulvo");
  if (!bytes) return bytes.error();
  Project p;
  if (errs::Status s = jsonform::fromJSON(*bytes, p); !s)
    return errs::Error("the project file can't be read", "", s.error());
  // The file's own key, which save writes afresh.
  p.unknown.erase("format");
  return p;
}

// project_ is declared before src_, so the map is built from the member, the parameter being moved
// from by then. The project must not be null, and the folder must outlive this object, which keeps
// only a reference.
ProjectRecord::ProjectRecord(std::shared_ptr<const engine::Project> project, Folder& folder,
                             Emit emit)
    : project_(std::move(project)),
      src_(mapOf(*project_)),
      folder_(folder),
      emit_(std::move(emit)) {}

errs::Status ProjectRecord::save() {
  // The format key goes first, before the record's own keys.
  const std::string compact = jsonform::toJSON(*project_);
  // substr(1) drops the record's opening brace: {"a":1} becomes
  // {"format":"tulvo-editor-project/1","a":1}. The comma is always written, so the record must
  // have at least one key.
  std::string rec = std::string("{\"format\":") + '"' + kProjectFormat + "\"," + compact.substr(1);
  const std::string path = folder_.file("project.tulvo");
  const std::string bytes = jsonform::layOut(rec);
  // A file that holds these bytes already is left alone, so that opening a
  // project changes nothing on disk.
  auto stored = safefile::Read(path);
  // A failed read, such as for a file that is not there yet, counts as different and leads to the
  // write.
  const errs::Status st =
      stored && *stored == bytes ? errs::Status{} : safefile::Write(path, bytes, 0644);
  // Success is reported too, so that a problem from an earlier failed save can be cleared.
  folder_.saved("", "", "Changes to the project", st);
  return st;
}

void ProjectRecord::publish(std::shared_ptr<engine::Project> next,
                            std::optional<engine::Sources> src) {
  // The swap comes before the save, which writes whatever project_ points to. A failed save does
  // not undo it.
  project_ = std::move(next);
  if (src) src_ = std::move(*src);
  (void)save();
  emit_(Event{.type = "project"});
}

void ProjectRecord::setSources(std::shared_ptr<engine::Project> next) {
  Sources src = mapOf(*next);
  publish(std::move(next), std::move(src));
}

engine::Sources ProjectRecord::withSources(const std::vector<const Source*>& changed) const {
  Sources::Map m(src_.begin(), src_.end());
  for (const Source* s : changed) m.insert_or_assign(s->id, *s);
  return engine::Sources(std::move(m));
}

void ProjectRecord::setProject(const std::string& name, int64_t w, int64_t h, double fps) {
  auto next = std::make_shared<engine::Project>(*project_);
  if (!name.empty()) next->name = name;
  if (w > 0 && h > 0) {
    next->w = w;
    next->h = h;
  }
  // 25.00005 against a stored 25 differs by 0.00005 and is dropped, so rounding noise does not
  // clear fps_from_footage.
  if (fps > 0 && std::abs(fps - next->fps) > 0.0001) {
    next->fps = fps;
    next->fps_from_footage = false;
  }
  publish(std::move(next));
}

void ProjectRecord::setAutonomy(const std::string& level) {
  if (!isLevel(level)) return;
  auto next = std::make_shared<engine::Project>(*project_);
  next->autonomy = level;
  // Derived from the level on each change: "all" gives "allow", "plan" and "edit" give "ask".
  next->agent_access = level == "all" ? "allow" : "ask";
  publish(std::move(next));
}

void ProjectRecord::setHarness(const std::string& askMe, const std::string& colourSpace) {
  auto next = std::make_shared<engine::Project>(*project_);
  if (!askMe.empty()) next->ask_me = askMe;
  if (!colourSpace.empty()) next->colour_space = colourSpace;
  publish(std::move(next));
}

void ProjectRecord::setEngine(const std::string& engine) {
  auto next = std::make_shared<engine::Project>(*project_);
  // The default is left out of the file.
  next->engine = engine == "gpu" ? "" : engine;
  publish(std::move(next));
}

void ProjectRecord::setWorking(const std::string& working) {
  auto next = std::make_shared<engine::Project>(*project_);
  // Stored empty for the default, like the engine, so a reader must take empty as "rec709".
  next->working = working == "rec709" ? "" : working;
  publish(std::move(next));
}

void ProjectRecord::setProxy(int64_t size) {
  auto next = std::make_shared<engine::Project>(*project_);
  next->proxy = size;
  publish(std::move(next));
}

void ProjectRecord::setRecording(const std::optional<std::string>& names,
                                 const std::optional<std::vector<std::string>>& hide,
                                 const std::optional<std::string>& with) {
  auto next = std::make_shared<engine::Project>(*project_);
  if (names) next->recording_names = *names;
  if (hide) next->recording_hide = *hide;
  if (with) next->recording_with = *with;
  publish(std::move(next));
}

engine::Still ProjectRecord::addStill(engine::Still still) {
  // One above the highest number in use, so a removed still's number is
  // not given again while a higher one exists.
  int64_t n = 1;
  // With still1 and still3, n goes from 1 to 2 and then 4. An id holding the largest int64_t is
  // passed over, since one more would overflow.
  for (const engine::Still& s : project_->stills)
    if (auto used = stillNumber(s.id);
        used && *used >= n && *used < std::numeric_limits<int64_t>::max())
      n = *used + 1;
  still.id = fmt::format("still{}", n);
  if (textfmt::TrimSpace(still.name).empty()) still.name = fmt::format("Still {}", n);
  auto next = std::make_shared<engine::Project>(*project_);
  next->stills.push_back(still);
  publish(std::move(next));
  return still;
}

std::optional<engine::Still> ProjectRecord::still(const std::string& key) const {
  for (const engine::Still& s : project_->stills)
    if (isKey(s, key)) return s;
  return std::nullopt;
}

bool ProjectRecord::removeStill(const std::string& key) {
  const auto& stills = project_->stills;
  for (std::size_t i = 0; i < stills.size(); ++i) {
    if (!isKey(stills[i], key)) continue;
    auto next = std::make_shared<engine::Project>(*project_);
    next->stills.erase(next->stills.begin() + static_cast<std::ptrdiff_t>(i));
    publish(std::move(next));
    // The loop must end here: publish may have freed the record that stills refers to.
    return true;
  }
  return false;
}

errs::Status ProjectRecord::setColour(const std::vector<std::string>& ids,
                                      const std::string& colour) {
  auto next = std::make_shared<engine::Project>(*project_);
  std::vector<const Source*> changed;
  for (const std::string& id : ids) {
    Source* s = sourceIn(*next, id);
    // Drops next with any colours already set on it, so ids before the unknown one are not changed
    // either.
    if (!s) return noSource(id);
    s->colour = colour;
    changed.push_back(s);
  }
  auto src = withSources(changed);
  publish(std::move(next), std::move(src));
  return {};
}

errs::Status ProjectRecord::setSource(const std::string& id,
                                      const std::function<void(Source&)>& change) {
  auto next = std::make_shared<engine::Project>(*project_);
  Source* s = sourceIn(*next, id);
  if (!s) return noSource(id);
  // The change must leave the id alone, since withSources files the source under the id it finds
  // afterwards.
  change(*s);
  auto src = withSources({s});
  publish(std::move(next), std::move(src));
  return {};
}

errs::Status ProjectRecord::setHeard(const std::string& id, std::vector<Line> lines,
                                     const std::string& heard) {
  return setSource(id, [&](Source& s) {
    s.lines = std::move(lines);
    s.heard = heard;
  });
}

errs::Result<bool> ProjectRecord::markPrepared(const std::string& id,
                                               const std::function<bool(const Source&)>& test,
                                               std::optional<SoundBrief> sound) {
  const Source* stored = sourceIn(*project_, id);
  if (!stored) return noSource(id);
  // An empty function counts as no test. A refusal is a good result holding false, without a save
  // or an event.
  if (test && !test(*stored)) return false;
  if (errs::Status st = setSource(id,
                                  [&](Source& s) {
                                    s.index.ready = true;
                                    s.index.sound = std::move(sound);
                                  });
      !st)
    return st.error();
  return true;
}

}  // namespace tulvo::engine
