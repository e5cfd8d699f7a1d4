/*
 * Matches a clip of an interchange timeline to one of the project's sources. A full path is tried
 * first, compared with the paths of each source after both are cleaned. Failing that, FindSource
 * gathers candidates by lower-cased name and narrows them by reel and by whether they could hold
 * the clip, using the in-point inOf works out. A search by name answers only when exactly one
 * candidate is left, so a tie counts as not found.
 */
#include "internal/server/exchange/find_source.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "internal/engine/model/sources.h"
#include "internal/interchange/names.h"
#include "internal/interchange/timecode.h"
#include "internal/project/rates.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::exchange {

namespace fs = std::filesystem;

std::string CleanPath(std::string_view path) {
  if (path.empty()) return "";
  // The cleaning works on the text alone and does not touch the disk: "/m/./a//b/" becomes
  // "/m/a/b". The size test below keeps a lone "/" from being emptied.
  std::string s = fs::path(std::string(path)).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool OtherHost(std::string_view path) { return path.starts_with("//") && !path.starts_with("///"); }

namespace {

std::string lastElement(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Whether the path is one of the source's files, compared cleaned.
bool namesFile(const server::Server& s, const engine::Source& src, const std::string& clean) {
  if (!src.original.empty() && CleanPath(src.original) == clean) return true;
  if (!src.audio.empty())
    if (std::string f = s.File(src.audio); !f.empty() && CleanPath(f) == clean) return true;
  for (const auto& m : src.media)
    if (std::string f = s.File(m.url); !f.empty() && CleanPath(f) == clean) return true;
  return false;
}

// Adds the lower-cased name and, where it has an extension, the name without it: "Shot.MOV" gives
// "shot.mov" and "shot". A leading dot does not count as an extension, so ".mov" adds no empty
// name.
void addName(std::vector<std::string>& names, std::string_view text) {
  std::string n = textfmt::Lower(textfmt::TrimSpace(text));
  if (n.empty()) return;
  names.push_back(n);
  if (const size_t dot = n.rfind('.'); dot != std::string::npos && dot > 0)
    names.push_back(n.substr(0, dot));
}

bool sought(const std::vector<std::string>& names, const std::string& text) {
  const std::string lowered = textfmt::Lower(text);
  for (const auto& n : names)
    if (n == lowered) return true;
  return false;
}

}  // namespace

bool InProject(const server::Server& s, const engine::Project& project, const std::string& path) {
  const std::string clean = CleanPath(path);
  for (const auto& src : project.sources)
    if (namesFile(s, src, clean)) return true;
  return false;
}

// A still has no in-point and gives 0. A clip with timecode is worked out from it; otherwise From
// is in seconds, counted from the source's start or, unless fromZero, from its tc. At 25, a From
// of 3601 in a source whose tc is 3600 gives 25.
double inOf(const engine::Source& src, bool fromZero, double rate, const interchange::Xclip& c) {
  if (src.still) return 0;
  if (c.tcNom > 0) return interchange::SourceIn(c.tc, c.tcNom, src.tc, src.fps, rate);
  const double exact = project::ExactRate(rate);
  return fromZero ? exact * c.From : exact * (c.From - src.tc);
}

std::optional<engine::Source> FindSource(const server::Server& s, const engine::Project& project,
                                         bool fromZero, double rate, const interchange::Xclip& c) {
  if (OtherHost(c.Path)) return std::nullopt;
  if (!c.Path.empty() && fs::path(c.Path).is_absolute()) {
    const std::string clean = CleanPath(c.Path);
    for (const auto& src : project.sources)
      if (namesFile(s, src, clean)) return src;
    std::error_code ec;
    // A file that is on disk but belongs to no source is a different file, so a source that merely
    // shares its name must not stand in for it. Only a missing file goes on to the search by name.
    if (fs::exists(clean, ec)) return std::nullopt;
  }
  std::vector<std::string> names;
  addName(names, c.Name);
  if (!c.Path.empty()) addName(names, lastElement(c.Path));
  if (names.empty()) return std::nullopt;
  std::vector<const engine::Source*> found;
  for (const auto& src : project.sources)
    if (sought(names, src.name) || sought(names, src.id) ||
        (!src.original.empty() && sought(names, lastElement(src.original))))
      found.push_back(&src);
  if (found.size() == 1) return *found[0];
  // Keeps the candidates that pass, unless none does: then the list stays as it was. A reel that
  // matches nothing therefore rules nothing out.
  auto narrow = [&](auto keep) {
    std::vector<const engine::Source*> kept;
    for (const auto* src : found)
      if (keep(*src)) kept.push_back(src);
    if (!kept.empty()) found = std::move(kept);
  };
  if (!c.Reel.empty())
    narrow([&](const engine::Source& src) {
      return textfmt::Lower(interchange::ReelOf(src.id)) == textfmt::Lower(c.Reel);
    });
  if (found.size() > 1 && rate > 0)
    narrow([&](const engine::Source& src) {
      if (src.still) return true;
      const double in = inOf(src, fromZero, rate, c);
      // Half a frame of slack at either end absorbs the unrounded in-point. With 50 source frames
      // and a clip of 20, an in of 30.4 passes (50.5 against 50.4) and 30.6 does not.
      return in > -0.5 && double(engine::Len(src, rate)) + 0.5 >= double(c.Len) + in;
    });
  if (found.size() == 1) return *found[0];
  return std::nullopt;
}

}  // namespace tulvo::exchange
