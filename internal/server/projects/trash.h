// A project's trash: one numbered folder per clean-up in the agent
// folder's "trash", each with its record cleanup.json and what was taken.
// Nothing here deletes anything the artist may want back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::projects {

// One thing a clean-up took.
struct CleanupEntry {
  std::string kind;  // "timeline", "media" or "motion"
  std::string id;
  std::string name;
  std::optional<engine::Source> source;  // media: the source as it was
  std::vector<std::string> bins;         // media: the bins that listed it
  std::string file;                      // where it was, when it was moved
  std::string kept;                      // where it lies in the trash

  static constexpr auto fields() {
    using namespace jsonform;
    using E = CleanupEntry;
    return std::tuple{field("kind", &E::kind),     field("id", &E::id),
                      field("name", &E::name),     omitEmpty("source", &E::source),
                      omitEmpty("bins", &E::bins), omitEmpty("file", &E::file),
                      omitEmpty("kept", &E::kept)};
  }
};

// cleanup.json: one clean-up.
struct CleanupRecord {
  std::string id;  // the decimal number of its folder
  std::string time;
  std::string by;
  std::vector<CleanupEntry> items;  // in the order taken
  bool restored = false;

  static constexpr auto fields() {
    using namespace jsonform;
    using R = CleanupRecord;
    return std::tuple{field("id", &R::id), field("time", &R::time), field("by", &R::by),
                      field("items", &R::items), omitEmpty("restored", &R::restored)};
  }
};

// Whether the cleaned path lies strictly inside the cleaned folder.
bool Inside(const std::string& folder, const std::string& path);

// Whether the name is one folder entry's own: not empty, no separator, not
// "." or "..", so that joining it to a folder stays in that folder.
bool PlainName(const std::string& name);

// Moves a file or a folder to a place where nothing is yet ("<name> is there
// already" otherwise), making the place's parent; across file systems by a
// copy and then removing the original.
errs::Status MoveFile(const std::string& from, const std::string& to);

// Copies a folder's tree, or one file, to a place that is not there yet:
// folders 0755, files 0644, links as links; anything else stops the copy.
errs::Status CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);

// The trash folder of a project folder.
std::string TrashDir(const std::string& projectDir);

// The number a trash entry's name reads as; none for any other name.
std::optional<int64_t> TrashNumber(const std::string& name);

// Makes the next numbered clean-up folder, one above the highest there and
// at least 1. Each is made exclusively: two clean-ups never share one, and
// a folder that is there already is passed over.
struct TrashFolder {
  int64_t n = 0;
  std::string path;
};
errs::Result<TrashFolder> MakeTrashFolder(const std::string& projectDir);

}  // namespace tulvo::projects
