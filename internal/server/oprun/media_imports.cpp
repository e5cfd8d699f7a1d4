/*
 * Turns the media ops into work for the project's import queue, and what the queue made of it into
 * an answer. The two importing runners check their arguments first, then add paths to the queue
 * and end in WaitImports, which follows those imports by id. A sequence takes one step more before
 * that: ffmpeg renders the numbered frames into a single movie, and the movie is what gets queued.
 * Removal goes straight to the project's sources and waits for nothing. Refusals come back as
 * errors, while a partly failed import is still an answer, with a note.
 */
#include "internal/server/oprun/media_imports.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <system_error>

#include <fmt/format.h>
#include <re2/re2.h>
#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"
#include "internal/safefile/write.h"
#include "internal/server/core/lifecycles.h"
#include "internal/server/oprun/progress.h"
#include "internal/server/projects/imports.h"
#include "internal/server/projects/sources.h"
#include "internal/server/projects/uploads.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;
using server::OpCall;
using server::OpOut;

namespace {

// A numbered frame: stem, a frame number of at least two digits, extension.
// Names are bytes, so the pattern reads them as bytes.
const RE2& seqRe() {
  // The stem is lazy and the digits greedy, so the number is the whole run of digits before the
  // extension: "cut12_0007.png" gives "cut12_", "0007" and ".png".
  static const RE2 re(R"(^(.*?)(\d{2,})(\.[A-Za-z0-9]+)$)", RE2::Latin1);
  return re;
}

// The digits stay text because their count is needed later for the width in the frame pattern.
struct Numbered {
  std::string stem, digits, ext;
};

std::optional<Numbered> numbered(const std::string& name) {
  Numbered n;
  if (!RE2::FullMatch(name, seqRe(), &n.stem, &n.digits, &n.ext)) return std::nullopt;
  return n;
}

// FFmpeg's image2 reader takes every "%" of its file name as a pattern
// character; a "%" of the folder or stem stands for itself only doubled.
std::string patternText(std::string_view s) {
  std::string out;
  for (char ch : s) {
    if (ch == '%') out += '%';
    out += ch;
  }
  return out;
}

// The first numbered frame of a folder in byte order; a listing error
// keeps what was listed before it.
std::string firstFrame(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (numbered(name)) names.push_back(std::move(name));
  }
  if (names.empty()) return "";
  return *std::min_element(names.begin(), names.end());
}

// The movie is called after the stem without its trailing separators: "my%shot_" gives "my%shot".
// Frames that are only numbers, like 0001.png, leave nothing, and the folder's name is used.
std::string movieName(const Numbered& n, const fs::path& folder) {
  std::string name = n.stem;
  while (!name.empty() && (name.back() == '_' || name.back() == '-' || name.back() == '.' ||
                           std::isspace(static_cast<unsigned char>(name.back()))))
    name.pop_back();
  return name.empty() ? folder.filename().string() : name;
}

// The first of name.mov, "name 2.mov", "name 3.mov", ... that is free.
fs::path freeMovie(const fs::path& folder, const std::string& name) {
  // symlink_status doesn't follow links, so a dangling link counts as taken too. The name must be
  // free because ffmpeg, run below without -y and without stdin, won't overwrite a file.
  fs::path out = folder / projects::NumberedName(name, 1, ".mov");
  std::error_code ec;
  for (int k = 2; fs::exists(fs::symlink_status(out, ec)); ++k)
    out = folder / projects::NumberedName(name, k, ".mov");
  return out;
}

// A rate in its shortest plain decimal form: 24, 23.976.
std::string rateText(double fps) { return fmt::format("{}", fps); }

}  // namespace

// Looks the started imports up again on each pass, since the caller's copies don't change as the
// queue works.
errs::Result<OpOut> WaitImports(OpCall& c, const std::vector<projects::Import>& started,
                                std::chrono::seconds wait) {
  std::set<std::string> ids;
  for (const auto& imp : started) ids.insert(imp.id);
  projects::Imports& queue = projects::ImportsOf(c.Srv);
  const auto deadline = std::chrono::steady_clock::now() + wait;

  std::vector<projects::Import> matching;
  bool busy = false;
  for (;;) {
    // Taken before the list is read, so that a change arriving between the reading and the wait
    // below isn't missed.
    auto beat = queue.Moved.Next();
    matching.clear();
    for (auto& imp : queue.All())
      if (ids.contains(imp.id)) matching.push_back(std::move(imp));
    busy = std::any_of(matching.begin(), matching.end(),
                       [](const projects::Import& imp) { return !core::ImportFinal(imp.status); });
    // Tested after the look, so a wait of 0 still answers with the imports as they stand.
    if (!busy || std::chrono::steady_clock::now() >= deadline) break;
    // The one-second cap lets the deadline be noticed even when the queue doesn't move.
    server::Until(beat, std::chrono::seconds(1));
  }

  std::vector<std::string> lines;
  json list = json::array();
  for (const auto& imp : matching) {
    list.push_back(json::parse(jsonform::toJSON(imp)));
    if (imp.status == "failed")
      lines.push_back(imp.name + ": " + (imp.error.empty() ? "could not be imported" : imp.error));
  }
  // Two failures out of two are an error, one out of two is a note. The check for empty keeps "no
  // imports matched" from counting as "all failed".
  if (!lines.empty() && lines.size() == matching.size())
    return errs::Hinted(errs::Error(fmt::format("nothing came in: {}", fmt::join(lines, "; "))),
                        "check each path (full paths, the file's own name) and import again");

  OpOut out;
  out.Result = {{"imports", std::move(list)}, {"finished", !busy}};
  // Failures take the note before the unfinished rest: with one of three failed and two still
  // running it reads "1 of 3 did not come in", and only "finished" tells that work goes on.
  if (!lines.empty())
    out.Note = fmt::format("{} of {} did not come in: {}", lines.size(), matching.size(),
                           fmt::join(lines, "; "));
  else if (busy)
    out.Note = "Still coming in: inspect what=sources lists them when they are in";
  return out;
}

errs::Result<OpOut> RunMediaImport(OpCall& c) {
  std::vector<std::string> paths = c.Strs("paths");
  // All paths are checked before any is queued, so one relative path refuses the call as a whole.
  for (const auto& path : paths)
    if (!fs::path(path).is_absolute())
      return errs::Error(errs::Kind::invalid, fmt::format("paths are full paths: {}", path));
  auto added = projects::ImportsOf(c.Srv).Add(paths, c.Str("bin"));
  if (!added) return added.error();
  // A negative wait counts as 0.
  int64_t wait = std::max<int64_t>(c.Int("wait", 120), 0);
  return WaitImports(c, *added, std::chrono::seconds(wait));
}

errs::Result<OpOut> RunMediaSequence(OpCall& c) {
  const std::string path = c.Str("path");
  if (!fs::path(path).is_absolute()) return errs::Error(errs::Kind::invalid, "path is a full path");
  std::error_code ec;
  auto kind = fs::status(path, ec);
  if (!fs::exists(kind)) return errs::Error(errs::Kind::notFound, "there is no " + path);

  fs::path file = path;
  // A folder stands for its first numbered frame. A frame given by its own path is where the movie
  // starts, so earlier frames are left out.
  if (fs::is_directory(kind)) {
    std::string first = firstFrame(path);
    if (first.empty()) return errs::Error(errs::Kind::notFound, "no numbered frames in " + path);
    file = fs::path(path) / first;
  }
  const std::string base = file.filename().string();
  auto n = numbered(base);
  int64_t start = 0;
  if (n) {
    // Leading zeros are read as decimal, "0007" as 7. A number too large for int64_t is refused
    // like a name without one.
    auto [end, bad] = std::from_chars(n->digits.data(), n->digits.data() + n->digits.size(), start);
    if (bad != std::errc()) n.reset();
  }
  if (!n)
    return errs::Error(errs::Kind::invalid,
                       fmt::format("{} isn't numbered like name_0001.png", base));
  const fs::path frames = file.parent_path();
  // For "/x/100% sky/0001.png" this gives "/x/100%% sky/%04d.png". Joining with "" adds the
  // closing separator, and the extension needs no doubling as it holds only a dot, letters and
  // digits.
  const std::string pattern =
      patternText((frames / "").string()) +
      fmt::format("{}%0{}d{}", patternText(n->stem), n->digits.size(), n->ext);

  // Written as a negation so that NaN falls back as well as zero and negative rates.
  double fps = c.Num("fps", 0);
  if (!(fps > 0)) fps = c.Fps(nullptr);

  const fs::path into = fs::path(c.Srv.Dir()) / "Media" / "Sequences";
  // Made only after the refusals above, so a refused call leaves no folder behind.
  if (auto st = safefile::MakeDirs(into.string(), 0755); !st) return st.error();
  const fs::path movie = freeMovie(into, movieName(*n, frames));

  progressLine(c, "Reading the frames");
  // -framerate and -start_number are input options and must stand before -i. The "file:" prefix
  // keeps a colon in a path from being read as a protocol, and the yuva pixel format carries the
  // frames' alpha into the movie.
  auto ran = osproc::CombinedOutput(
      std::stop_token(), osproc::EncodeTime, "ffmpeg",
      {"-nostdin", "-v", "error", "-framerate", rateText(fps), "-start_number",
       std::to_string(start), "-i", "file:" + pattern, "-c:v", "prores_ks", "-profile:v", "4444",
       "-pix_fmt", "yuva444p10le", "file:" + movie.string()});
  if (!ran.status) {
    if (osproc::GaveUp(ran.status)) return ran.status.error();
    std::string said = textfmt::TrimSpace(ran.output);
    return errs::Error("the frames could not be read: " +
                       (said.empty() ? ran.status.error().message() : said));
  }

  auto added = projects::ImportsOf(c.Srv).Add({movie.string()}, "");
  if (!added) return added.error();
  return WaitImports(c, *added, std::chrono::seconds(120));
}

// media.remove: sources that clips still use are refused, not taken with
// their clips.
errs::Result<OpOut> runMediaRemove(OpCall& c) {
  auto removed = projects::TakeSources(c.Srv, c.Strs("srcs"), false);
  if (!removed) return removed.error();
  OpOut out;
  out.Result = json::parse(jsonform::toJSON(*removed));
  return out;
}

// std::less<> lets a name be looked up without building a std::string for it.
std::map<std::string, server::OpRunner, std::less<>> mediaRunners() {
  return {{"media.import", RunMediaImport},
          {"media.sequence", RunMediaSequence},
          {"media.remove", runMediaRemove}};
}

}  // namespace tulvo::oprun
