// Taking sources out of the open project, with or without the clips that
// use them, and which files the desktop may open on a caller's word.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"

namespace tulvo::projects {

// What a removal took: the clips in total and by timeline. The keys are in
// sorted order, as every answer built as a dictionary has them.
struct Removal {
  int64_t clips = 0;
  bool ok = true;
  std::map<std::string, int64_t> timelines;

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("clips", &Removal::clips), field("ok", &Removal::ok),
                      field("timelines", &Removal::timelines)};
  }
};

// The reason word of the refusal to take sources that clips still use.
inline constexpr const char* kInUse = "in_use";

// Takes the sources out of the open project. Without clips, sources that
// clips use are refused with the in-use error (reason kInUse, "N clips on
// the timeline use it"), whose count goes to *used when given; with clips,
// those clips go first, one step on each timeline. No ids is a 400
// refusal. The caller holds an open engine.
errs::Result<Removal> TakeSources(const server::Server& s, const std::vector<std::string>& ids,
                                  bool clips, int64_t* used = nullptr);

// The file behind path, its links resolved, when the desktop may open it:
// a plain media file (the path as given and as resolved both named as
// media) inside an open project's folder, or one that a finished render of
// an open project made. None otherwise.
std::optional<std::string> MayOpen(const server::Server& s, const std::string& path);

}  // namespace tulvo::projects
