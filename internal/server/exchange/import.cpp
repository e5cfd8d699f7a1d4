/*
 * Turns the bytes of an interchange file into a timeline of the open project. ImportTimelineFile
 * reads a file from disk and hands it to importTimelineBytes, where uploads enter too;
 * ReadInterchange then picks the reader and tidies the result. ToImport lists the media the
 * project still lacks. With none to fetch the timeline is built at once and the answer carries its
 * counts; otherwise the media are queued and the build is left waiting for them. Changes to the
 * import queue and reads of an import's status happen under the queue's Mu.
 */
#include "internal/server/exchange/import.h"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/interchange/edl_read.h"
#include "internal/interchange/fcpxml_read.h"
#include "internal/interchange/names.h"
#include "internal/interchange/otio_read.h"
#include "internal/project/media_names.h"
#include "internal/project/rates.h"
#include "internal/safefile/read.h"
#include "internal/safefile/whole_path.h"
#include "internal/server/exchange/build_timeline.h"
#include "internal/server/exchange/find_source.h"
#include "internal/server/exchange/waiting_builds.h"
#include "internal/server/projects/imports.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::exchange {

namespace fs = std::filesystem;
using interchange::Xtimeline;

namespace {

// Cuts at either kind of slash, so a name written with backslashes also loses its folders.
std::string fileNameOf(std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

// The extension from the last dot, as written; empty without one.
std::string extensionOf(const std::string& file) {
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? "" : file.substr(dot);
}

// Whether a reader is here for the extension, as readBy words it.
errs::Status readable(const std::string& ext) {
  if (ext == ".aaf")
    return errs::Error(errs::Kind::invalid,
                       "the AAF script is missing from the editor's python folder");
  if (ext != ".edl" && ext != ".xml" && ext != ".fcpxml" && ext != ".otio")
    return errs::Error(errs::Kind::invalid, "the editor reads .otio, .fcpxml, .edl and .aaf");
  return {};
}

// Expects path to be cleaned already; only dir is cleaned here. The character after the prefix
// must be a slash, so "/a/bc" is not under "/a/b", and a folder is not under itself. "/" is let
// through apart because it already ends in its slash. An empty dir holds nothing, which is what an
// upload's empty folder needs.
bool under(const std::string& path, const std::string& dir) {
  if (dir.empty()) return false;
  const std::string d = CleanPath(dir);
  return path.size() > d.size() && path.starts_with(d) && (d == "/" || path[d.size()] == '/');
}

// The reader the extension names; its refusal as it words it.
errs::Result<Xtimeline> readBy(const std::string& ext, std::string_view bytes, double fps) {
  if (auto st = readable(ext); !st) return st.error();
  if (ext == ".edl") return interchange::readEDL(bytes, fps);
  if (ext == ".xml" || ext == ".fcpxml") return interchange::readFCPXML(bytes);
  return interchange::ReadOTIO(bytes);
}

// A clip left out, in words.
std::string refusedText(const interchange::Xrefused& r) {
  return r.name.empty() ? r.why : r.name + ": " + r.why;
}

}  // namespace

// Lower-cases the extension first, since readable compares it exactly: "Edit.AAF" is judged as
// ".aaf".
errs::Status Readable(const std::string& fileName) {
  return readable(textfmt::Lower(extensionOf(fileNameOf(fileName))));
}

// A timeline called "Reel 1 / Final" gets "x-reel_1_final". The same name gives the same id.
std::string BinID(const std::string& timelineName) {
  return "x-" + textfmt::Lower(projects::NotID(timelineName));
}

void PutCounts(nlohmann::json& out, const Xtimeline& x, const Built& b) {
  // Counts the clips that found their source: with 5 read and 2 missing, 3 is reported.
  out["clips"] = int64_t(x.Clips.size()) - b.missing;
  out["missing"] = b.missing;
  out["not_found"] = b.notFound;
  out["dropped"] = b.dropped;
  // What came in but was read otherwise is told apart from what was left out.
  int64_t refused = 0;
  std::vector<std::string> said, notes;
  // One set serves both lists, so a text is told once across them. The refused count is taken
  // before this test and still counts each repeat.
  std::unordered_set<std::string> seen;
  for (const auto& r : x.refused) {
    if (r.kind != interchange::Left::note) ++refused;
    auto& list = r.kind == interchange::Left::note ? notes : said;
    if (std::string t = refusedText(r); seen.insert(t).second) list.push_back(std::move(t));
  }
  for (const auto& t : b.droppedNames)
    if (seen.insert(t).second) said.push_back(t);
  out["refused"] = refused;
  out["not_placed"] = std::move(said);
  out["notes"] = std::move(notes);
}

// Two refusals are told apart: a value that is no rate at all, and a rate out of range. The text
// "" or "25/0" gets the first, the number 0 or 241 the second.
errs::Result<double> ImportRate(const nlohmann::json& given) {
  if (given.is_null()) return 0.0;
  constexpr std::string_view kNoRate = "fps is a number or a ratio such as 24000/1001";
  double rate = 0;
  if (given.is_number())
    rate = given.get<double>();
  else if (given.is_string())
    rate = project::Ratio(textfmt::TrimSpace(given.get_ref<const std::string&>()));
  else
    return errs::Error(errs::Kind::invalid, std::string(kNoRate));
  // A text that does not read comes back 0, which no range holds either.
  if (given.is_string() && rate == 0) return errs::Error(errs::Kind::invalid, std::string(kNoRate));
  if (!std::isfinite(rate) || !interchange::TimelineRate(rate))
    return errs::Error(errs::Kind::invalid, "fps is 1 to 240");
  // Snapping turns 24000/1001 into 23.976, the form the project's rates have.
  return project::SnapRate(rate);
}

errs::Result<Xtimeline> ReadInterchange(const server::Server& s, std::string_view bytes,
                                        const std::string& fileName, const std::string& folder,
                                        double fps) {
  auto e = s.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  const std::string file = fileNameOf(fileName);
  const std::string ext = textfmt::Lower(extensionOf(file));
  // An fps no timeline runs at, 0 included, falls back to the project's rate.
  auto read = readBy(ext, bytes, interchange::TimelineRate(fps) ? fps : e->Project()->fps);
  // A reader's error keeps its words but becomes an invalid one, whatever kind the reader gave it.
  if (!read) return errs::Error(errs::Kind::invalid, read.error().message());
  Xtimeline x = std::move(*read);
  // A file that holds clips but none the timeline can hold would build an
  // empty timeline that says nothing of them.
  std::vector<const interchange::Xrefused*> clips;
  // Only what was left out as a clip can refuse the file. One with no clips whose other items were
  // left out still yields an empty timeline.
  for (const auto& r : x.refused)
    if (r.kind == interchange::Left::clip) clips.push_back(&r);
  if (x.Clips.empty() && !clips.empty())
    return errs::Error(errs::Kind::invalid,
                       clips.size() == 1
                           ? "the clip of this file cannot be placed: " + refusedText(*clips[0])
                           : fmt::format("none of the {} clips of this file can be placed: {}",
                                         clips.size(), refusedText(*clips[0])));
  // The length of the extension is cut from the file name as written: "Cut.otio" gives "Cut",
  // which names a timeline that has no name of its own.
  const std::string base = file.substr(0, file.size() - extensionOf(file).size());
  if (x.Name.empty()) x.Name = base;
  x.Name = interchange::FreeName(e->Timelines(), x.Name, base);
  // Tracks are compacted only when the file neither asks to keep them nor lists its own.
  if (!x.keepTracks && x.tracks.empty()) compactTracks(x);
  // Checked before anything is built, so a file that names too many tracks leaves no timeline
  // behind.
  if (errs::Status st = TrackLimit(x); !st) return st.error();
  if (!folder.empty())
    for (auto& c : x.Clips) {
      // A URL of another kind than a file names nothing in the folder.
      if (c.Path.empty() || fs::path(c.Path).is_absolute() ||
          c.Path.find("://") != std::string::npos)
        continue;
      // With the folder "/p/cuts", "../x/b.mov" becomes "/p/x/b.mov". Cleaning here lets two
      // spellings of one file compare equal later.
      c.Path = CleanPath((fs::path(folder) / c.Path).string());
    }
  return x;
}

std::vector<std::string> ToImport(const server::Server& s, const std::shared_ptr<engine::Engine>& e,
                                  const Xtimeline& x) {
  const auto project = e->Project();
  const double rate = x.Fps > 0 ? x.Fps : project->fps;
  std::vector<std::string> out;
  std::unordered_set<std::string> looked;
  for (const auto& c : x.Clips) {
    // Titles and clips marked motion are passed over, as are clips with no path or with a path on
    // another host.
    if (!c.title.empty() || c.motion || c.Path.empty() || OtherHost(c.Path)) continue;
    // A relative path has no folder to be found in: it is matched by name.
    if (!fs::path(c.Path).is_absolute()) continue;
    const std::string path = CleanPath(c.Path);
    // Marked as seen before the disk is asked, so a file used by many clips is checked once,
    // whether or not it is taken.
    if (!looked.insert(path).second) continue;
    std::error_code ec;
    // Asking for a regular file keeps out folders and pipes. An error here reads as false, so a
    // file that cannot be examined is skipped and does not fail the import.
    if (!fs::is_regular_file(path, ec) || !project::MediaFile(fs::path(path).filename().string()))
      continue;
    if (InProject(s, *project, path)) continue;
    interchange::Xclip probe = c;
    probe.Path = path;
    if (FindSource(s, *project, x.fromZero, rate, probe)) continue;
    out.push_back(path);
  }
  return out;
}

// Answers in one of two shapes: "timeline" with its counts when the build is done, or "importing"
// and "outside" when media must come in first.
errs::Result<nlohmann::json> importTimelineBytes(const server::Server& s, std::string_view bytes,
                                                 const std::string& fileName,
                                                 const std::string& folder, double fps) {
  auto e = s.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  auto read = ReadInterchange(s, bytes, fileName, folder, fps);
  if (!read) return read.error();
  Xtimeline x = std::move(*read);
  const std::vector<std::string> files = ToImport(s, e, x);
  nlohmann::json out = nlohmann::json::object();
  if (files.empty()) {
    Built b = BuildTimeline(s, e, x);
    if (b.error) return errs::Error(errs::Kind::invalid, b.error->message());
    out["timeline"] = b.timeline->id;
    out["name"] = b.timeline->name;
    PutCounts(out, x, b);
    return out;
  }

  projects::Imports& q = projects::ImportsOf(s);
  // The bin takes its own copy of the name because x is moved into the waiting build below, and
  // the answer still needs the name after that.
  const engine::Bin bin{.id = BinID(x.Name), .name = x.Name};
  std::vector<std::shared_ptr<projects::Import>> made;
  {
    std::lock_guard lock(q.Mu);
    for (const auto& f : files) made.push_back(q.QueueFile(e, f, bin));
  }
  for (const auto& imp : made) q.Emit(imp);
  // The build is on record before the imports start, so that a restart
  // between the two still builds it.
  BuildsOf(s).Start(e, std::move(x), bytes, fileNameOf(fileName), folder, fps, files);
  // An import may have changed since it was queued, as the lock was let go in between. Its status
  // is read again under the lock, and only one still queued is sent.
  for (const auto& imp : made) {
    bool queued;
    {
      std::lock_guard lock(q.Mu);
      queued = imp->status == "queued";
    }
    if (queued) q.Queue.Send(imp);
  }
  // Lists the files that lie neither in the project's folder nor in the folder of the interchange
  // file.
  nlohmann::json outside = nlohmann::json::array();
  for (const auto& f : files)
    if (!under(f, s.Dir()) && !under(f, folder)) outside.push_back(f);
  out["importing"] = int64_t(files.size());
  out["name"] = bin.name;
  out["outside"] = std::move(outside);
  return out;
}

errs::Result<nlohmann::json> ImportTimelineFile(const server::Server& s, const std::string& path,
                                                double fps) {
  if (auto whole = safefile::WholePath(path); !whole) return whole.error();
  if (path.empty() || !fs::path(path).is_absolute())
    return errs::Error(errs::Kind::invalid, "name the file by its full path");
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // A file of exactly the limit passes. When the size cannot be read the check is skipped, and the
  // read below gives the answer: a missing file ends as notFound.
  if (!ec && size > kMaxFile)
    return errs::Error(errs::Kind::invalid, "the file is larger than the 64 MiB the editor reads");
  auto bytes = safefile::Read(path, kMaxFile);
  if (!bytes) return errs::Error(errs::Kind::notFound, bytes.error().message());
  const fs::path p(path);
  return importTimelineBytes(s, *bytes, p.filename().string(), p.parent_path().string(), fps);
}

}  // namespace tulvo::exchange
