/*
 * Builds the JSON listing of effects for a query. The lowered query words are held against each
 * effect's text, and a match has its file made, if needed, so that its length can be worked out
 * from the file size. The project's sources are read once beforehand to tell which effects are
 * already in it.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>

#include "internal/engine/session/engine.h"
#include "internal/server/audiofx/sfx_library.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::audiofx {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The effects already sources of the open project, by id.
std::map<std::string, std::string> broughtIn(const server::Server& s) {
  std::map<std::string, std::string> out;
  auto e = s.Engine();
  // With no project open, no effect has a source, and the listing still works.
  if (!e) return out;
  const fs::path folder = SfxFolder(s);
  for (const engine::Source& src : e->Project()->sources) {
    const fs::path file = src.original;
    // The paths are compared as text, element by element, so a source counts only if its original
    // is spelled with this same folder.
    if (src.original.empty() || file.parent_path() != folder) continue;
    std::string name = file.filename().string();
    if (name.ends_with(".wav")) name.resize(name.size() - 4);
    // The first source wins when two have the same file; emplace leaves the earlier one in place.
    out.emplace(name, src.id);
  }
  return out;
}

bool matches(const SfxDef& d, const std::vector<std::string>& words) {
  // The spaces keep a match from running across two fields. The words must come in lowered, and
  // with none at all every effect matches.
  const std::string text = textfmt::Lower(d.ID + " " + d.Kind + " " + d.Doc);
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return text.find(w) != std::string::npos; });
}

// Seconds of sound in the effect's file, from its size; 0 when it can't be
// made or read.
double lengthOf(const server::Server& s, const SfxDef& d) {
  auto path = sfxFile(s, d);
  if (!path) return 0;
  std::error_code ec;
  const auto size = fs::file_size(*path, ec);
  // The size is unsigned, so subtracting the header from a smaller file would wrap to a huge
  // length.
  if (ec || size < 44) return 0;
  // A quarter of the sound bytes is the number of stereo sample pairs: (30764 - 44) * 0.25 = 7680,
  // which is 0.16 s.
  return double(size - 44) * 0.25 / audio::SFXRate;
}

}  // namespace

json SfxList(const server::Server& s, std::string_view q, double fps) {
  const std::vector<std::string> words = textfmt::SplitWords(textfmt::Lower(q));
  const auto sources = broughtIn(s);
  std::vector<std::pair<std::string, json>> found;
  for (const SfxDef& d : sfxLib()) {
    if (!matches(d, words)) continue;
    const double l = lengthOf(s, d);
    // The frames come from the unrounded length, so rounding to hundredths can't shift them.
    json row = {{"id", d.ID},
                {"kind", d.Kind},
                {"sounds", d.Doc},
                {"length_s", std::round(l * 100) / 100},
                {"length_frames", int64_t(l * fps)},
                {"hit_s", d.Hit},
                {"hit_frame", textfmt::Round(d.Hit * fps)}};
    if (auto it = sources.find(d.ID); it != sources.end()) row["source"] = it->second;
    found.emplace_back(d.Kind, std::move(row));
  }
  // Only the kind is compared, so the sort must be stable to keep the table's order within a kind.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  json out = json::array();
  for (auto& [kind, row] : found) out.push_back(std::move(row));
  return out;
}

}  // namespace tulvo::audiofx
