/*
 * Finds sources by plain substring: Search builds each source's text afresh, tests the query's
 * words against it and turns the matches into Hits, keeping no index between calls.
 */
#include "internal/server/projects/media_index.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::projects {

std::string ShotText(const engine::Source& s) {
  // The parts are views into s, so nothing is copied until the join.
  std::vector<std::string_view> parts{s.id, s.name, s.index.caption};
  for (const engine::Line& l : s.lines) parts.push_back(l.text);
  for (const engine::Media& m : s.media) parts.push_back(m.label);
  for (const engine::Shot& shot : s.shots) parts.push_back(shot.text);
  return textfmt::Lower(fmt::format("{}", fmt::join(parts, " · ")));
}

Hit ToHit(const engine::Source& s) {
  Hit h{.shot = s.id, .caption = s.index.caption, .luma = s.index.luma.mean, .shots = s.shots};
  // The list is created only when there is a line to put in it, so a source without any answers
  // null, not an empty list.
  if (!s.lines.empty()) {
    h.lines.emplace();
    for (const engine::Line& l : s.lines) h.lines->push_back(l.text);
  }
  if (!s.media.empty()) {
    h.media.emplace();
    for (const engine::Media& m : s.media)
      h.media->push_back(fmt::format("{} ({}: {})", m.key, m.kind, m.label));
  }
  return h;
}

std::vector<Hit> Search(const std::vector<engine::Source>& sources, std::string_view query,
                        const std::vector<std::string>& ids) {
  const std::vector<std::string> want = textfmt::SplitWords(textfmt::Lower(query));
  std::vector<Hit> out;
  for (const engine::Source& s : sources) {
    // An empty ids means no filter, not no results.
    if (!ids.empty() && std::find(ids.begin(), ids.end(), s.id) == ids.end()) continue;
    const std::string text = ShotText(s);
    // Words match inside longer ones, so "art" finds "start"; with no words all_of is true and the
    // source is kept.
    if (std::all_of(want.begin(), want.end(),
                    [&](const std::string& w) { return text.find(w) != std::string::npos; }))
      out.push_back(ToHit(s));
  }
  return out;
}

}  // namespace tulvo::projects
