// The agent runs as the host lists them: the rows of agent.runs and
// GET /api/runs, and the running turn of each thread for the activity
// summary.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/host.h"

namespace tulvo::oprun {

// A run with the project it is in, its thread's title and the id of its
// last step that waits for the artist; its steps are written as null and
// its pictures left out.
struct RunRow : runs::Run {
  std::string project;
  std::string project_name;
  std::string title;
  std::string waiting;
  nlohmann::json noSteps;

  static constexpr auto fields() {
    using namespace jsonform;
    auto inRow = [](auto f) {
      if constexpr (std::is_same_v<decltype(f), Field<runs::Run, std::vector<runs::Step>>>)
        return field(f.key, &RunRow::noSteps);
      else
        return f;
    };
    return std::tuple_cat(
        std::apply([&](auto... f) { return std::tuple{inRow(f)...}; }, runs::Run::fields()),
        std::tuple{field("project", &RunRow::project),
                   field("project_name", &RunRow::project_name), field("title", &RunRow::title),
                   omitEmpty("waiting", &RunRow::waiting)});
  }
};

// The project's runs in the area's order whose status is state: every run
// for an empty state, and for "waiting" also every run with a step waiting.
std::vector<RunRow> RunRows(server::Proj& p, std::string_view state);

// The rows of every open project, oldest opened first, or only those of
// the project that in names: none when it names no open project.
std::vector<RunRow> RunRowsIn(server::Host& h, const std::string& in, std::string_view state);

// The latest run of each thread while it runs, threads in the order of
// their first run; the timelines' names are left to the caller.
std::vector<server::OpenRun> Running(runs::Agents& a);

}  // namespace tulvo::oprun
