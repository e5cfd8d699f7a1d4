// The names the interchange formats give and take: timeline files, a free
// timeline name, EDL reels and plain-ASCII names.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/textfmt/ascii_name.h"

namespace tulvo::interchange {

// Whether the name's extension (from its last dot after its last slash or
// backslash), in any letter case, is ".edl", ".xml", ".fcpxml" or ".otio".
bool TimelineFile(std::string_view name);

// The name when no timeline has it (letter case aside), else the file
// name on the same terms, else the name and " 2", " 3", … whichever is
// free first.
std::string FreeName(const std::vector<std::shared_ptr<const engine::Timeline>>& timelines,
                     const std::string& name, const std::string& file);

// An EDL reel of at most 8 characters A-Z, 0-9 and "_": the upper-cased
// text, a long one without what comes up to its first "_", keeping its
// last 8.
std::string ReelOf(std::string_view text);

using textfmt::AsciiName;

}  // namespace tulvo::interchange
