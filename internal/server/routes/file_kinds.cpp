/*
 * Lower-cases a name and compares its end with a fixed list of extensions, without looking at the
 * file itself.
 */
#include "internal/server/routes/file_kinds.h"

#include <algorithm>
#include <array>
#include <string>

#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace {

// Entries must be lower case, since only the name is folded.
constexpr std::array<std::string_view, 4> kTimelineExt = {".edl", ".xml", ".fcpxml", ".otio"};

}  // namespace

bool TimelineFile(std::string_view name) {
  std::string folded = textfmt::Lower(name);
  return std::any_of(kTimelineExt.begin(), kTimelineExt.end(),
                     [&](std::string_view ext) { return folded.ends_with(ext); });
}

}  // namespace tulvo::server
