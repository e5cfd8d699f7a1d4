// Which file names are media by their extension, which of those are still
// pictures, and which are LUTs and fonts.
#pragma once

#include <string_view>

namespace tulvo::project {

// Whether the name's extension, in any letter case, is one of the media
// extensions (films, sounds, pictures). The extension runs from the last
// dot that follows the last "/" or "\"; a name without one is no media.
bool MediaFile(std::string_view name);

// Whether the name's extension, in any letter case, is a still picture's.
// A GIF is media but no still: it is read as a moving picture.
bool IsStill(std::string_view name);

// Whether the name's extension, in any letter case, is a LUT file's
// (".cube", ".3dl") or a font file's (".ttf", ".otf", ".ttc", ".otc"): the
// files a grade and a title can read.
bool IsLutFile(std::string_view name);
bool IsFontFile(std::string_view name);

}  // namespace tulvo::project
