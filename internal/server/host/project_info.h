// What GET /api/project and project.info tell of the open project: its
// folder, its timelines in brief and the problems its files had.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"

namespace tulvo::server {

// One timeline as the project's list shows it.
struct TimelineBrief {
  std::string id, name;
  double fps = 0;
  int64_t w = 0, h = 0, length = 0;
  std::string updated;
  std::string parent;
  static constexpr auto fields() {
    using namespace jsonform;
    using S = TimelineBrief;
    return std::tuple{field("id", &S::id),
                      field("name", &S::name),
                      field("fps", &S::fps),
                      field("w", &S::w),
                      field("h", &S::h),
                      field("length", &S::length),
                      field("updated", &S::updated),
                      omitEmpty("parent", &S::parent)};
  }
};

// The engine's timelines in the project's order.
std::vector<TimelineBrief> TimelinesInBrief(engine::Engine& e);

// project (the record), path, timelines and problems; the caller
// guarantees a loaded engine.
nlohmann::json ProjectInfo(const Server& s);

}  // namespace tulvo::server
