/*
 * Sorts file names by extension alone, without opening any file. Each of the four public
 * predicates hands its own constant table to among, which folds the name's extension through
 * extensionOf and searches the table from front to back.
 */
#include "internal/project/media_names.h"

#include <algorithm>
#include <array>
#include <string>

#include "internal/textfmt/textfmt.h"

namespace tulvo::project {

namespace {

// Entries must be lower case and carry the dot: the name is folded before the comparison, the
// table is not.
constexpr std::array<std::string_view, 40> mediaExt = {
    ".mov", ".mp4",  ".m4v",  ".mxf", ".mkv",  ".webm", ".avi",  ".mts",  ".m2ts", ".ts",
    ".mpg", ".mpeg", ".3gp",  ".wmv", ".flv",  ".dv",   ".wav",  ".aif",  ".aiff", ".mp3",
    ".m4a", ".aac",  ".flac", ".ogg", ".opus", ".caf",  ".wma",  ".png",  ".jpg",  ".jpeg",
    ".tif", ".tiff", ".exr",  ".dpx", ".bmp",  ".webp", ".heic", ".heif", ".gif",  ".tga",
};

// Each entry stands in mediaExt too, so a still is always media; add a new one to both tables.
constexpr std::array<std::string_view, 12> stillExt = {
    ".bmp", ".dpx",  ".exr",  ".tga",  ".tif",  ".jpg",
    ".png", ".jpeg", ".tiff", ".webp", ".heic", ".heif",
};

constexpr std::array<std::string_view, 2> lutExt = {".cube", ".3dl"};

constexpr std::array<std::string_view, 4> fontExt = {".ttf", ".otf", ".ttc", ".otc"};

// The name's extension in lower case, dot included; empty when it has none.
std::string extensionOf(std::string_view name) {
  auto dot = name.rfind('.');
  auto slash = name.find_last_of("/\\");
  // In films.mov/readme the dot is at 5 and the slash at 9, so the dot belongs to the folder and
  // there is no extension.
  if (dot == name.npos || (slash != name.npos && dot < slash)) return "";
  return textfmt::Lower(name.substr(dot));
}

template <size_t N>
bool among(const std::array<std::string_view, N>& table, std::string_view name) {
  std::string ext = extensionOf(name);
  return !ext.empty() && std::find(table.begin(), table.end(), ext) != table.end();
}

}  // namespace

bool MediaFile(std::string_view name) { return among(mediaExt, name); }

bool IsStill(std::string_view name) { return among(stillExt, name); }

bool IsLutFile(std::string_view name) { return among(lutExt, name); }

bool IsFontFile(std::string_view name) { return among(fontExt, name); }

}  // namespace tulvo::project
