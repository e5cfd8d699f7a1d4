// One file on its way into a project's media, as the page and agents see
// it, and one line of the import journal.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/engine/model/records.h"
#include "internal/jsonform/record.h"
#include "internal/server/core/lifecycles.h"

namespace tulvo::engine {
class Engine;
}

namespace tulvo::projects {

struct Import {
  std::string id;    // the id the source will have; "failed_<n>" for a path that can't be queued
  std::string name;  // the file's base name
  std::string path;  // the file's full path
  core::ImportStatus status;
  std::string step;     // what the pipeline is doing
  double progress = 0;  // 0 to 1
  std::string error;    // the sentence shown to the artist
  std::string why;  // the kind of failure: missing, denied, drive, unreadable, raw, full, stopped
  std::string created;  // when it was queued, RFC 3339 in UTC with up to nine digits

  // Not sent.
  engine::Bin bin;                       // the bin the new source is filed in (id and name)
  std::shared_ptr<engine::Engine> eng;   // the engine the import was queued for
  bool again = false;                    // a re-import of a source already in the project, same id
  std::optional<engine::Recipe> recipe;  // generated media only; never journalled
  bool held = false;  // in hand when the project's work was ended: journalled unless it got in
  std::string wrote;  // MarkOf the file its upload wrote, removed when the import refuses it

  // Moves the status through the machine "import"; an undeclared move is
  // logged and still made.
  void To(std::string_view next) { core::ImportLife().Move(status, next); }

  static constexpr auto fields() {
    using namespace jsonform;
    using I = Import;
    return std::tuple{
        field("id", &I::id),           field("name", &I::name),     field("path", &I::path),
        field("status", &I::status),   omitEmpty("step", &I::step), field("progress", &I::progress),
        omitEmpty("error", &I::error), omitEmpty("why", &I::why),   field("created", &I::created)};
  }
};

// One unfinished import in the journal.
struct ImportEntry {
  std::string id;
  std::string path;
  std::string name;
  std::string bin;
  std::string bin_name;
  bool again = false;
  std::string wrote;  // MarkOf the file its upload wrote

  static constexpr auto fields() {
    using namespace jsonform;
    using E = ImportEntry;
    return std::tuple{field("id", &E::id),
                      field("path", &E::path),
                      field("name", &E::name),
                      field("bin", &E::bin),
                      field("bin_name", &E::bin_name),
                      omitEmpty("again", &E::again),
                      omitEmpty("wrote", &E::wrote)};
  }
};

}  // namespace tulvo::projects
