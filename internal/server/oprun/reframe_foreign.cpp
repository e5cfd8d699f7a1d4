/*
 * Takes a cut out of another project's folder and rewrites it for the open project.
 * foreignTimeline reads that folder's record and stored timelines, copies the wanted one and walks
 * its clips. Source ids go through SourceMap, which matches by cleaned file path and otherwise has
 * BringIn queue an import and wait for it; composition names go through copyComposition. A source
 * or composition that cannot be mapped ends the walk with its error, so a returned cut names
 * nothing by the other project's ids.
 */
#include "internal/server/oprun/reframe_foreign.h"

#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/project_record.h"
#include "internal/jsonform/record.h"
#include "internal/safefile/entries.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/core/unsafe_name.h"
#include "internal/server/http/pulse.h"
#include "internal/server/projects/imports.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;

namespace {

// BringIn multiplies the two into a deadline, 3000 × 100 ms = 300 s. The clock is what ends the
// wait; rounds are not counted.
constexpr int bringInPolls = 3000;
constexpr std::chrono::milliseconds bringInPoll{100};

// What the folders of a composition hold that its copy makes again.
bool remade(const std::string& name) {
  return name == "cache" || name == "frames" || name == "inputs";
}

// A name that stays one folder inside the Motion folder.
bool plainFolderName(std::string_view name) {
  // An empty name or "." would mean the Motion folder itself and ".." its parent. The backslash is
  // refused on every platform, so "a\b" fails everywhere alike.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

// Copies the folder tree; links and special files are left out, so the
// copy holds only what lies inside the other project's folder.
errs::Status copyTree(const fs::path& from, const fs::path& to, bool top) {
  if (auto st = safefile::MakeDirs(to.string(), 0755); !st) return st;
  std::error_code ec;
  const auto entries = safefile::SortedEntries(from, ec);
  if (ec) return errs::Error::System("read folder", from.string(), ec);
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    // symlink_status does not follow a link, so a link is neither a directory nor a regular file
    // here and falls through both branches.
    const fs::file_status st = entry.symlink_status(ec);
    if (ec) return errs::Error::System("look at", entry.path().string(), ec);
    if (fs::is_directory(st)) {
      // Names are tested in the top folder only: "cache" is left out, "parts/cache" is copied.
      if (top && remade(name)) continue;
      if (auto copied = copyTree(entry.path(), to / name, false); !copied) return copied;
    } else if (fs::is_regular_file(st)) {
      auto bytes = safefile::Read(entry.path().string());
      if (!bytes) return bytes.error();
      if (auto w = safefile::Write((to / name).string(), *bytes, 0644); !w) return w;
    }
  }
  return {};
}

// The timelines stored in the folder, in file-name order.
std::vector<engine::Timeline> storedTimelines(const std::string& folder) {
  std::vector<engine::Timeline> out;
  std::error_code ec;
  for (const fs::directory_entry& entry :
       safefile::SortedEntries(fs::path(folder) / "timelines", ec)) {
    if (entry.path().extension() != ".json") continue;
    auto bytes = safefile::Read(entry.path().string());
    // A file that cannot be read or parsed, or that holds no id, is passed over, so one bad file
    // does not hide the other timelines.
    if (!bytes) continue;
    engine::Timeline t;
    if (jsonform::fromJSON(*bytes, t) && !t.id.empty()) out.push_back(std::move(t));
  }
  return out;
}

// Maps the other project's source ids to this project's, bringing in what
// is not here yet.
struct SourceMap {
  const server::OpCall& c;
  std::shared_ptr<engine::Engine> e;
  const engine::Project& other;
  // These point into other.sources, so the other project's record must outlive this map and keep
  // its sources unchanged.
  std::unordered_map<std::string, const engine::Source*> pool;
  std::map<std::string, std::string> byPath;  // cleaned original here → source id
  // The other project's id → the id here, written only after a success. Its size is the number of
  // distinct sources in foreignTimeline's warning.
  std::map<std::string, std::string> memo;

  SourceMap(const server::OpCall& call, std::shared_ptr<engine::Engine> eng,
            const engine::Project& from)
      : c(call), e(std::move(eng)), other(from) {
    for (const engine::Source& src : other.sources) pool.emplace(src.id, &src);
    for (const engine::Source& src : e->Project()->sources)
      if (!src.original.empty()) byPath.emplace(cleanedPath(src.original), src.id);
  }

  // Cheap answers come first: an empty id stays empty, as a motion clip without a source needs,
  // and a known id comes from memo. Only a file with no match in byPath costs an import.
  errs::Result<std::string> map(const std::string& id) {
    if (id.empty()) return id;
    if (auto hit = memo.find(id); hit != memo.end()) return hit->second;
    auto it = pool.find(id);
    if (it == pool.end())
      return errs::Error(errs::Kind::notFound,
                         fmt::format("{} names a source {} it does not have", other.name, id));
    const engine::Source& src = *it->second;
    if (!src.compound.empty())
      return errs::Hinted(
          errs::Error(errs::Kind::invalid,
                      fmt::format("{} is a compound clip of {}", id, other.name)),
          "break it apart there with timeline.decompose, or reframe the timeline it holds");
    // A relative path would be looked up from this process's working directory, not from the other
    // project's folder.
    if (src.original.empty() || !fs::path(src.original).is_absolute())
      return errs::Error(errs::Kind::invalid,
                         fmt::format("{} of {} has no file to bring in", id, other.name));
    const std::string path = cleanedPath(src.original);
    std::string here;
    if (auto found = byPath.find(path); found != byPath.end()) {
      here = found->second;
    } else {
      // The bin follows from the project's name, so later imports from it ask for the same one:
      // "Hoops Game" gives the id "from-hoops-game".
      engine::Bin bin{.id = "from-" + safeID(other.name), .name = "From " + other.name};
      auto brought = BringIn(c.Srv, e, path, bin);
      if (!brought) return brought.error();
      here = *brought;
      // Another id of the other project with the same file now finds this source instead of
      // importing it twice.
      byPath.emplace(path, here);
    }
    memo.emplace(id, here);
    return here;
  }
};

}  // namespace

// Works on the text alone: links are not followed and the file need not exist. "/a/x/../b/"
// becomes "/a/b/", then "/a/b"; a lone "/" is kept by the size test.
std::string cleanedPath(const std::string& path) {
  if (path.empty()) return path;
  std::string s = fs::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Spaces must turn into "-" before the unsafe characters go, and trimming comes last because
// dropping can bare a new end. "  Hoops Game!/v2. " goes through "--hoops-gamev2.-" to
// "hoops-gamev2"; a text with nothing left gives "".
std::string safeID(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), ' ', '-');
  s = textfmt::Lower(s);
  RE2::GlobalReplace(&s, core::UnsafeName(), "");
  const size_t first = s.find_first_not_of("-.");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of("-.") - first + 1);
}

// A file that cannot be read equals nothing, so copyComposition takes a folder without an
// index.html for a different composition.
bool sameFile(const std::string& a, const std::string& b) {
  auto x = safefile::Read(a);
  if (!x) return false;
  auto y = safefile::Read(b);
  return y && *x == *y;
}

errs::Result<std::string> copyComposition(const std::string& from, const std::string& to,
                                          const std::string& name) {
  const errs::Error missing(errs::Kind::notFound,
                            fmt::format("the composition {} is not in that project", name));
  if (!plainFolderName(name)) return missing;
  const fs::path source = fs::path(from) / "Motion" / name;
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return missing;
  const fs::path motion = fs::path(to) / "Motion";
  for (int n = 1;; ++n) {
    const std::string used = n == 1 ? name : fmt::format("{}-{}", name, n);
    const fs::path target = motion / used;
    // Looking at the link itself makes a dangling link count as a taken name. With a different
    // "score" here the loop goes on to "score-2", and returns that one if its page matches.
    if (fs::exists(fs::symlink_status(target, ec))) {
      if (sameFile((source / "index.html").string(), (target / "index.html").string())) return used;
      continue;
    }
    if (auto st = copyTree(source, target, true); !st)
      return errs::Error("copy the composition", name, st.error());
    return used;
  }
}

errs::Result<std::string> BringIn(const server::Server& s, const std::shared_ptr<engine::Engine>& e,
                                  const std::string& path, const engine::Bin& bin) {
  projects::Imports& q = projects::ImportsOf(s);
  std::shared_ptr<projects::Import> imp;
  {
    std::lock_guard lock(q.Mu);
    imp = q.QueueFile(e, path, bin);
  }
  if (auto begun = q.Begin({imp}); !begun) return begun.error();
  const std::string base = fs::path(path).filename().string();
  const auto until = std::chrono::steady_clock::now() + bringInPolls * bringInPoll;
  for (;;) {
    // Asked for before the status is read, so a change between the reading and the wait is not
    // slept through.
    auto moved = q.Moved.Next();
    std::string status, error, id;
    {
      // The three are copied under one lock, so the id and error belong to the status they are
      // judged by.
      std::lock_guard lock(q.Mu);
      status = imp->status;
      error = imp->error;
      id = imp->id;
    }
    if (status == "done" || status == "skipped") return id;
    if (status == "failed")
      return errs::Error(fmt::format("{} could not be brought in: {}", base, error));
    // Tested after the status, so an import that finishes right at the deadline still counts.
    if (std::chrono::steady_clock::now() >= until) break;
    server::Until(moved, bringInPoll);
  }
  return errs::Error(errs::Kind::deadline, fmt::format("{} is still coming in", base));
}

errs::Result<ForeignCut> foreignTimeline(const server::OpCall& c, const std::string& folder,
                                         const std::string& wanted, std::set<std::string>& copied) {
  if (!fs::path(folder).is_absolute())
    return errs::Error(errs::Kind::invalid, "project is a project folder's full path");
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  auto other = engine::ReadProject(folder);
  if (!other) return errs::Error("that is not a project folder", "", other.error());

  std::vector<engine::Timeline> stored = storedTimelines(folder);
  const engine::Timeline* picked = nullptr;
  std::vector<std::string> listed;
  // The first match in file-name order wins, whether by exact id or by name in any case. picked
  // points into stored, which must not change until the cut is copied from it.
  for (const engine::Timeline& t : stored) {
    listed.push_back(fmt::format("{} ({})", t.name, t.id));
    if (picked) continue;
    if (wanted.empty() || t.id == wanted || textfmt::Lower(t.name) == textfmt::Lower(wanted))
      picked = &t;
  }
  if (!picked)
    return errs::Hinted(
        errs::Error(errs::Kind::notFound,
                    fmt::format("{} has no timeline {}", other->name, textfmt::Quote(wanted))),
        fmt::format("its timelines: {}", fmt::join(listed, ", ")));

  ForeignCut cut{.timeline = *picked};
  engine::Timeline& t = cut.timeline;
  // A cut without a frame or rate of its own takes the project's. The negated test for fps also
  // catches NaN.
  if (t.w < 1 || t.h < 1) {
    t.w = other->w;
    t.h = other->h;
  }
  if (!(t.fps > 0)) t.fps = other->fps;

  SourceMap sources(c, e, *other);
  std::map<std::string, std::string> compositions;  // the other's name → the name used here
  for (size_t i = 0; i < t.clips.size(); ++i) {
    engine::Clip& clip = t.clips.edit(i);
    auto src = sources.map(clip.src);
    if (!src) return src.error();
    clip.src = *src;
    for (engine::Angle& angle : clip.angles) {
      auto mapped = sources.map(angle.src);
      if (!mapped) return mapped.error();
      angle.src = *mapped;
    }
    if (!clip.motion) continue;
    // The name and inputs are rewritten below, so the clip gets its own motion first and other
    // holders of the old one do not see the change.
    clip.motion = engine::CloneMotion(clip.motion);
    engine::Motion& m = *clip.motion;
    // Clips that share a composition share its one copy, and the folder is compared or copied once
    // per name.
    auto known = compositions.find(m.name);
    if (known == compositions.end()) {
      auto used = copyComposition(folder, e->Dir(), m.name);
      if (!used) return used.error();
      known = compositions.emplace(m.name, *used).first;
      copied.insert(*used);
    }
    m.name = known->second;
    // Inputs can name sources too: "media:o1" loses its six-character prefix, "o1" is mapped to,
    // say, "right", and the value becomes "media:right".
    for (auto& [key, value] : m.inputs) {
      if (!value.starts_with("media:")) continue;
      auto mapped = sources.map(value.substr(6));
      if (!mapped) return mapped.error();
      value = "media:" + *mapped;
    }
  }
  if (!sources.memo.empty())
    cut.warnings.push_back(fmt::format("{} sources of {} came in where their files lie",
                                       sources.memo.size(), other->name));
  return cut;
}

}  // namespace tulvo::oprun
