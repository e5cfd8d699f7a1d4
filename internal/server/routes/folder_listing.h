// GET /api/fs: one folder of the computer as the page's file picker shows
// it, with only the entries the editor can use.
#pragma once

#include <cstdint>
#include <string>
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
  std::string kind;      // files: "project", "media" or "timeline"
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

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("path", &FolderListing::path), field("parent", &FolderListing::parent),
                      field("home", &FolderListing::home),
                      field("entries", &FolderListing::entries)};
  }
};

// The user's home folder: $HOME, else the account's; empty when neither
// is known.
std::string UserHome();

// Lists the folder at path (home when path is empty): folders first, then
// project, media and timeline files, each group by lower-cased name.
// Refuses a relative path with 400; a folder that cannot be read is a plain
// error.
errs::Result<FolderListing> ReadFolder(const std::string& path, const std::string& home);

// GET /api/fs?path=...
void ListFolder(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
