// Which file names the editor takes in by their extension: media files
// (films, sounds, pictures) and interchange timeline files.
#pragma once

#include <string_view>

namespace tulvo::server {

// Whether the name's extension, in any letter case, is one of the media
// extensions. The extension runs from the last dot that follows the last
// "/" or "\"; a name without one is no media.
bool MediaFile(std::string_view name);

// Whether the name ends, in any letter case, in ".edl", ".xml", ".fcpxml"
// or ".otio".
bool TimelineFile(std::string_view name);

}  // namespace tulvo::server
