/*
 * Moves agent-made items that nothing uses into a numbered trash folder, and brings one such
 * folder back. runCleanup picks candidates from the made record, drops those that are open,
 * proposed on or still used, and only then creates the folder and hands each kind to its own take
 * function. Those functions add entries to one CleanupRecord, which is written as cleanup.json
 * after the last move. runRestore replays that record entry by entry and writes it again with
 * restored set, which is what makes a second restore of the same clean-up refuse.
 */
#include "internal/server/oprun/cleanup.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/writer.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/projects/made.h"
#include "internal/server/projects/trash.h"
#include "internal/server/projects/usage.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;

using nlohmann::json;
using projects::CleanupEntry;
using projects::CleanupRecord;
using projects::MadeItem;
using server::OpCall;
using server::OpOut;

namespace {

bool among(const std::vector<std::string>& list, const std::string& word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// An item with name "gen2.png" and id "gen2" shows as "gen2.png (gen2)". One whose name is empty
// or equal to its id, like the composition "Lower third", shows the id alone.
std::string shown(const MadeItem& item) {
  if (!item.name.empty() && item.name != item.id) return fmt::format("{} ({})", item.name, item.id);
  return item.id;
}

json shownAll(const std::vector<MadeItem>& items) {
  json out = json::array();
  for (const MadeItem& item : items) out.push_back(shown(item));
  return out;
}

std::string motionDir(const std::string& dir) { return dir + "/Motion"; }

// Clean-up writes the record through here first and restore rewrites it with restored set, so both
// leave the same layout for readRecord.
errs::Status writeRecord(const std::string& path, const CleanupRecord& record) {
  return safefile::Write(path, jsonform::layOut(jsonform::toJSON(record)), 0644);
}

// What one clean-up chose to take, before anything is changed.
struct Takes {
  std::vector<MadeItem> timelines, media, motion;
  // When this holds, runCleanup answers as if a preview was asked for and makes no trash folder.
  bool empty() const { return timelines.empty() && media.empty() && motion.empty(); }
};

// Moves the timelines into the trash folder: their JSON and a copy of
// their history beside, then deleted in the engine, which remembers them
// for an undelete while the project stays open.
errs::Status takeTimelines(engine::Engine& e, const std::vector<MadeItem>& list,
                           const std::string& folder, CleanupRecord& record) {
  for (const MadeItem& item : list) {
    // Its id names its files in the trash, so it must be a plain name.
    auto live = e.Get(item.id);
    if (!live || !projects::PlainName(item.id)) continue;
    const std::string kept = folder + "/timelines/" + item.id + ".json";
    errs::Status st = safefile::MakeDirs(folder + "/timelines", 0755);
    // The JSON must be on disk before the engine is told to delete: a failed write returns while
    // this timeline is still in the project.
    if (st) st = safefile::Write(kept, jsonform::layOut(jsonform::toJSON(*live->timeline)), 0644);
    if (!st) return st;
    const fs::path history = fs::path(e.Dir()) / "history" / item.id;
    std::error_code ec;
    // With an error code passed in, exists doesn't throw; a path that can't be checked counts as
    // no history, and the timeline is still taken. A failed copy is only logged, for the same
    // reason: the timeline itself can come back without its steps.
    if (fs::exists(history, ec)) {
      st = safefile::MakeDirs(folder + "/history", 0755);
      if (st) st = projects::CopyTree(history, fs::path(folder) / "history" / item.id);
      if (!st)
        logtail::Logf(
            "cleanup: couldn't keep the history of timeline {} (putting it back restores it "
            "without its steps): {}",
            item.id, st.error().message());
    }
    if (st = e.Delete(item.id); !st) return st;
    record.items.push_back(CleanupEntry{
        .kind = "timeline", .id = item.id, .name = live->timeline->name, .kept = kept});
  }
  return {};
}

// Takes the sources out of the project in one call, then moves the files
// that lay inside the project folder into the trash; a file that will not
// move stays where it was.
errs::Status takeMedia(engine::Engine& e, const std::vector<MadeItem>& list,
                       const std::string& folder, CleanupRecord& record) {
  // With nothing chosen, the engine is not asked to remove an empty list.
  if (list.empty()) return {};
  std::vector<std::string> ids;
  for (const MadeItem& item : list) ids.push_back(item.id);
  // Bins and source records are collected before RemoveSources, while the project still holds
  // them. The record needs both, because restore hands them back to the engine as they were.
  auto bins = e.BinsOf(ids);
  const engine::Sources sources = e.Src();
  std::vector<CleanupEntry> entries;
  for (const std::string& id : ids) {
    const engine::Source* src = sources.find(id);
    if (!src) continue;
    entries.push_back(CleanupEntry{
        .kind = "media", .id = id, .name = src->name, .source = *src, .bins = bins[id]});
  }
  // The sources leave the project before their files move, so a refusal here returns with every
  // media file still in its place.
  if (auto st = e.RemoveSources(ids); !st) return st;
  for (CleanupEntry& entry : entries) {
    const std::string& original = entry.source->original;
    // Only a file inside the project folder is moved. A recording kept elsewhere loses its source
    // entry but stays on disk, and its record entry has neither file nor kept.
    if (!original.empty() && projects::Inside(e.Dir(), original)) {
      const std::string kept = folder + "/media/" + fs::path(original).filename().string();
      // Both paths are set only once the move has worked. An empty kept later tells runRestore
      // that there is no file to move back, only a source to return.
      if (projects::MoveFile(original, kept)) {
        entry.file = original;
        entry.kept = kept;
      }
    }
    record.items.push_back(std::move(entry));
  }
  return {};
}

// Moves each composition as a whole folder. A failed move becomes a warning and adds no entry, so
// restore won't look for something that never left; the remaining items are still tried.
void takeMotion(const std::string& dir, const std::vector<MadeItem>& list,
                const std::string& folder, CleanupRecord& record,
                std::vector<std::string>& warnings) {
  for (const MadeItem& item : list) {
    const std::string from = motionDir(dir) + "/" + item.id;
    const std::string kept = folder + "/motion/" + item.id;
    if (auto st = projects::MoveFile(from, kept); !st) {
      warnings.push_back(fmt::format("{} stayed: {}", item.id, st.error().message()));
      continue;
    }
    record.items.push_back(
        CleanupEntry{.kind = "motion", .id = item.id, .name = item.id, .file = from, .kept = kept});
  }
}

// Works in two halves: everything down to the preview answer only reads and chooses, and the
// changes start with MakeTrashFolder. New checks belong in the first half, so that a refusal
// leaves the project as it was.
errs::Result<OpOut> runCleanup(OpCall& c) {
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  const std::string dir = e->Dir();
  const projects::MadeRecord made = projects::ReadMade(dir);
  std::vector<std::string> kinds = c.Strs("what");
  if (kinds.empty()) kinds = {"media", "motion"};
  const std::vector<std::string> names = c.Strs("items");

  std::vector<MadeItem> timelines, others;
  for (const MadeItem& item : made.items) {
    // Without names the choice goes by kind and leaves timelines out, even when "what" lists them.
    // With names the kinds play no part, and an id or a name matches, so a name shared by two
    // items chooses both.
    const bool chosen =
        names.empty() ? item.kind != "timeline" && among(kinds, item.kind)
                      : among(names, item.id) || (!item.name.empty() && among(names, item.name));
    if (chosen) (item.kind == "timeline" ? timelines : others).push_back(item);
  }
  // One unknown name fails the whole call before anything is taken: items "gen2" and "interview"
  // leave gen2 where it is, although it was made here.
  for (const std::string& name : names) {
    const bool known = std::any_of(made.items.begin(), made.items.end(), [&](const MadeItem& m) {
      return m.id == name || (!m.name.empty() && m.name == name);
    });
    if (!known)
      return errs::Hinted(
          errs::Error(
              errs::Kind::notFound,
              fmt::format("{} was not made by the agent here, so clean-up can't take it", name)),
          "project.cleanup preview=true lists what it can take");
  }

  OpOut out;
  Takes takes;
  std::set<std::string> skip;
  const std::string current = c.Srv.CurrentTimeline();
  for (const MadeItem& item : timelines) {
    if (!e->Get(item.id)) continue;
    // Two timelines are protected: the one the server holds as current and the one this call works
    // on. They can differ.
    if (item.id == current || item.id == c.Ctx.Timeline) {
      out.Warnings.push_back(item.name + " is the timeline open now, so it stays");
      continue;
    }
    if (!e->Proposals(item.id, false).empty()) {
      out.Warnings.push_back(item.name + " has a proposal open on it, so it stays");
      continue;
    }
    // skip collects the timelines that are about to go, so that Usage can judge the rest as if
    // they were gone already.
    skip.insert(item.id);
    takes.timelines.push_back(item);
  }
  const std::string own = c.Ctx.Draft;
  projects::Used used = projects::Usage(*e, skip, own);
  std::vector<MadeItem> notNested;
  for (const MadeItem& item : takes.timelines) {
    if (!used.sources.contains("timeline:" + item.id)) {
      notNested.push_back(item);
      continue;
    }
    out.Warnings.push_back(item.name + " is used as a compound clip, so it stays");
    skip.erase(item.id);
  }
  // A timeline that turned out to be nested stays, and so do its own clips. Usage is computed
  // again with the smaller skip set, or media and motion that the staying timeline needs would
  // look unused below.
  if (notNested.size() != takes.timelines.size()) {
    used = projects::Usage(*e, skip, own);
    takes.timelines = std::move(notNested);
  }
  const engine::Sources sources = e->Src();
  for (const MadeItem& item : others) {
    if (item.kind == "media") {
      // The made record is only read here, so it can still name sources that have left the
      // project; these are passed over without a warning.
      if (!sources.find(item.id)) continue;
      if (!used.sources.contains(item.id)) {
        takes.media.push_back(item);
        continue;
      }
    } else if (item.kind == "motion") {
      // A composition is a folder named by its id: an id that is no plain
      // name names no composition.
      std::error_code ec;
      if (!projects::PlainName(item.id) || !fs::is_directory(motionDir(dir) + "/" + item.id, ec))
        continue;
      if (!used.motions.contains(item.id)) {
        takes.motion.push_back(item);
        continue;
      }
    } else {
      continue;
    }
    // What is still in use is explained only to a caller who named it. A plain clean-up leaves
    // gen1 alone silently, while naming it gives "gen1 is still in a cut, so it stays".
    if (!names.empty()) out.Warnings.push_back(item.id + " is still in a cut, so it stays");
  }

  out.Result = json{{"media", shownAll(takes.media)},
                    {"motion", shownAll(takes.motion)},
                    {"timelines", shownAll(takes.timelines)}};
  // An empty choice takes the same way out as a preview, so it uses up no clean-up number.
  if (c.Flag("preview") || takes.empty()) {
    out.Result["preview"] = true;
    out.Note =
        "Nothing was taken. These are what the agent made here that nothing uses; timelines go "
        "only when named in items.";
    return out;
  }

  auto folder = projects::MakeTrashFolder(dir);
  if (!folder) return folder.error();
  // The id is the folder's number as text, so restore finds folder 1 by joining "1" to the trash
  // path.
  CleanupRecord record{.id = std::to_string(folder->n),
                       .time = projects::LocalTime(std::chrono::system_clock::now()),
                       .by = c.Ctx.By.empty() ? "script" : c.Ctx.By};
  if (auto st = takeTimelines(*e, takes.timelines, folder->path, record); !st) return st.error();
  if (auto st = takeMedia(*e, takes.media, folder->path, record); !st) return st.error();
  takeMotion(dir, takes.motion, folder->path, record, out.Warnings);
  // Written after the moves because the take functions fill the record as they go. newestTaken
  // passes over a folder whose record can't be read.
  if (auto st = writeRecord(folder->path + "/cleanup.json", record); !st) return st.error();
  out.Result["cleanup"] = record.id;
  out.Note = "Moved into the project's trash, not deleted: project.restore cleanup=" + record.id +
             " brings it all back.";
  return out;
}

// The record of the clean-up folder, or why it can't be read.
errs::Result<CleanupRecord> readRecord(const std::string& folder, const std::string& id) {
  // A record that can't be read is reported as no such clean-up, whereas one that reads but
  // doesn't parse returns the parser's own error.
  auto bytes = safefile::Read(folder + "/cleanup.json");
  if (!bytes) return errs::Error(errs::Kind::notFound, fmt::format("no clean-up {}", id));
  CleanupRecord record;
  if (auto st = jsonform::fromJSON(*bytes, record); !st) return st.error();
  return record;
}

// The newest clean-up not yet brought back, if any.
std::optional<std::string> newestTaken(const std::string& trash) {
  std::optional<int64_t> best;
  std::error_code ec;
  // A missing trash folder sets ec instead of throwing; the loop is then not entered and the
  // answer is none.
  fs::directory_iterator it(trash, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    auto n = projects::TrashNumber(name);
    // Numbers are compared as integers, so 10 is newer than 9, which comparing the names as text
    // would reverse. Records are read only for folders that could beat the best so far.
    if (!n || (best && *n <= *best)) continue;
    auto record = readRecord(it->path().string(), name);
    if (record && !record->restored) best = n;
  }
  if (!best) return std::nullopt;
  return std::to_string(*best);
}

// Why a move that the record asks for is refused: only out of this
// clean-up's folder and into the project's.
std::optional<std::string> outside(const std::string& folder, const std::string& dir,
                                   const CleanupEntry& entry) {
  if (!projects::Inside(folder, entry.kept))
    return fmt::format("{} is not in this clean-up's trash folder", entry.kept);
  if (!projects::Inside(dir, entry.file))
    return fmt::format("{} is not in the project's folder", entry.file);
  return std::nullopt;
}

// Both paths come from a JSON file that can be edited by hand, so they are checked before the
// move. When both are wrong, the message names the kept path, which is tested first.
errs::Status moveBack(const std::string& folder, const std::string& dir,
                      const CleanupEntry& entry) {
  if (auto why = outside(folder, dir, entry)) return errs::Error(errs::Kind::refused, *why);
  return projects::MoveFile(entry.kept, entry.file);
}

// Fails outright only before the first entry is handled. After that a problem with one entry
// becomes a warning, and the other entries are still brought back.
errs::Result<OpOut> runRestore(OpCall& c) {
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  const std::string dir = e->Dir();
  const std::string trash = projects::TrashDir(dir);
  std::string id = c.Str("cleanup");
  if (id.empty()) {
    auto newest = newestTaken(trash);
    if (!newest) return errs::Error(errs::Kind::notFound, "there is no clean-up to bring back");
    id = *newest;
  }
  // The id comes from the caller and becomes part of a path, so one like "../1" is answered as an
  // unknown clean-up before any file is read.
  if (!projects::PlainName(id))
    return errs::Error(errs::Kind::notFound, fmt::format("no clean-up {}", id));
  const std::string folder = trash + "/" + id;
  auto record = readRecord(folder, id);
  if (!record) return record.error();
  if (record->restored)
    return errs::Error(errs::Kind::conflict, fmt::format("clean-up {} is back already", id));

  OpOut out;
  std::vector<std::string> back;
  std::vector<engine::Source> sources;
  std::map<std::string, std::vector<std::string>> bins;
  for (const CleanupEntry& entry : record->items) {
    if (entry.kind == "motion") {
      if (auto st = moveBack(folder, dir, entry); !st)
        out.Warnings.push_back(
            fmt::format("{} stayed in the trash: {}", entry.id, st.error().message()));
      else
        back.push_back(entry.id);
    } else if (entry.kind == "timeline") {
      // Undelete is tried first because it brings back the same timeline; the JSON in the trash is
      // the fallback once the engine no longer remembers it.
      if (e->Undelete(entry.id)) {
        back.push_back(entry.name);
        continue;
      }
      engine::Timeline t;
      // Stays empty when the kept path lies outside the folder or can't be read, and otherwise
      // holds the parse status. Both failures end in the same warning.
      std::optional<errs::Status> read;
      if (projects::Inside(folder, entry.kept))
        if (auto bytes = safefile::Read(entry.kept)) read = jsonform::fromJSON(*bytes, t);
      if (!read || !*read) {
        out.Warnings.push_back(entry.name + " could not be read back");
        continue;
      }
      auto made = e->NewTimelineFrom(entry.name, std::move(t));
      back.push_back(made->name);
      out.Warnings.push_back(
          fmt::format("{} is back as {}, without its undo history", entry.name, made->id));
    } else if (entry.kind == "media") {
      // A file that can't be moved back does not hold up its source, which still returns to the
      // project below.
      if (!entry.kept.empty())
        if (auto st = moveBack(folder, dir, entry); !st)
          out.Warnings.push_back(
              fmt::format("{}'s file stayed in the trash: {}", entry.id, st.error().message()));
      if (entry.source) {
        sources.push_back(*entry.source);
        bins[entry.source->id] = entry.bins;
      }
      back.push_back(entry.id);
    }
  }
  // Sources go back in one call after the loop, when the files that could be moved are in place
  // again.
  if (!sources.empty())
    if (auto st = e->ReturnSources(sources, bins); !st)
      out.Warnings.push_back(st.error().message());
  record->restored = true;
  // By now the items are back, so failing to mark the record is a warning and not an error.
  if (auto st = writeRecord(folder + "/cleanup.json", *record); !st)
    out.Warnings.push_back("couldn't mark the cleanup as put back: " + st.error().message());
  out.Result = json{{"back", back}, {"cleanup", id}};
  return out;
}

}  // namespace

std::map<std::string, server::OpRunner, std::less<>> cleanupRunners() {
  return {{"project.cleanup", runCleanup}, {"project.restore", runRestore}};
}

}  // namespace tulvo::oprun
