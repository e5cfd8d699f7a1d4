// GET /api/fs: one folder of the computer as the page's file picker shows
// it, with only the entries the editor can use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/http/request.h"

namespace tulvo::server {

// One row of a listing.
struct FolderEntry {
  std::string name;
  std::string path;  // the folder's path joined with the name
  bool dir = false;
  std::string kind;      // files: "project", "media", "timeline", "lut" or "font"
  int64_t size = 0;      // files: bytes
  bool project = false;  // folders: it holds a project.tulvo

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{
        field("name", &FolderEntry::name),     field("path", &FolderEntry::path),
        field("dir", &FolderEntry::dir),       omitEmpty("kind", &FolderEntry::kind),
        omitEmpty("size", &FolderEntry::size), omitEmpty("project", &FolderEntry::project)};
  }
};

struct FolderListing {
  std::string path;    // the cleaned folder
  std::string parent;  // empty at a root
  std::string home;
  std::vector<FolderEntry> entries;
  bool read_only = false;  // the editor may not make files in it

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("path", &FolderListing::path), field("parent", &FolderListing::parent),
                      field("home", &FolderListing::home),
                      field("entries", &FolderListing::entries),
                      omitEmpty("read_only", &FolderListing::read_only)};
  }
};

// The kinds of file a listing holds besides project, media and timeline
// files, for the choosers that need them.
struct ExtraKinds {
  bool lut = false;
  bool font = false;
};

// The kinds named in a comma-separated list ("lut,font"); an unknown kind
// is refused.
errs::Result<ExtraKinds> ParseKinds(std::string_view list);

// The user's home folder: $HOME, else the account's; empty when neither
// is known.
std::string UserHome();

// Lists the folder at path (home when path is empty): folders first, then
// project, media and timeline files and those of the extra kinds, each
// group by lower-cased name. Refuses a relative path with 400; a folder
// that cannot be read is a plain error.
errs::Result<FolderListing> ReadFolder(const std::string& path, const std::string& home,
                                       ExtraKinds extra = {});

// GET /api/fs?path=...&kinds=...
void ListFolder(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
