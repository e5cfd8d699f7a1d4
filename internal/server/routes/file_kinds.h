// Which file names the editor takes in as interchange timeline files, by
// their extension (media files: project::MediaFile).
#pragma once

#include <string_view>

namespace tulvo::server {

// Whether the name ends, in any letter case, in ".edl", ".xml", ".fcpxml"
// or ".otio".
bool TimelineFile(std::string_view name);

}  // namespace tulvo::server
