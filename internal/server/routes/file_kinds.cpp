#include "internal/server/routes/file_kinds.h"

#include <algorithm>
#include <array>
#include <string>

#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace {

constexpr std::array<std::string_view, 40> kMediaExt = {
    ".mov", ".mp4",  ".m4v",  ".mxf", ".mkv",  ".webm", ".avi",  ".mts",  ".m2ts", ".ts",
    ".mpg", ".mpeg", ".3gp",  ".wmv", ".flv",  ".dv",   ".wav",  ".aif",  ".aiff", ".mp3",
    ".m4a", ".aac",  ".flac", ".ogg", ".opus", ".caf",  ".wma",  ".png",  ".jpg",  ".jpeg",
    ".tif", ".tiff", ".exr",  ".dpx", ".bmp",  ".webp", ".heic", ".heif", ".gif",  ".tga",
};

constexpr std::array<std::string_view, 4> kTimelineExt = {".edl", ".xml", ".fcpxml", ".otio"};

}  // namespace

bool MediaFile(std::string_view name) {
  auto dot = name.rfind('.');
  auto slash = name.find_last_of("/\\");
  if (dot == name.npos || (slash != name.npos && dot < slash)) return false;
  std::string ext = textfmt::Lower(name.substr(dot));
  return std::find(kMediaExt.begin(), kMediaExt.end(), ext) != kMediaExt.end();
}

bool TimelineFile(std::string_view name) {
  std::string folded = textfmt::Lower(name);
  return std::any_of(kTimelineExt.begin(), kTimelineExt.end(),
                     [&](std::string_view ext) { return folded.ends_with(ext); });
}

}  // namespace tulvo::server
