// The record of what agents made in a project (made.json in its agent
// folder), so that clean-up can take away what nothing uses any more and
// never touch the artist's own media.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::projects {

// One thing an agent made: a "timeline", "media" (a source) or "motion" (a
// composition folder).
struct MadeItem {
  std::string kind;
  std::string id;  // the timeline id, the source id or the composition's folder name
  std::string name;
  std::string run;   // the agent run that made it
  std::string time;  // when it was noted (LocalTime)

  static constexpr auto fields() {
    using namespace jsonform;
    using M = MadeItem;
    return std::tuple{field("kind", &M::kind), field("id", &M::id), omitEmpty("name", &M::name),
                      field("run", &M::run), field("time", &M::time)};
  }
};

struct MadeRecord {
  std::vector<MadeItem> items;  // in the order they were noted

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("items", &MadeRecord::items)};
  }
};

// The agent folder of a project folder, and the made record in it.
std::string AgentDir(const std::string& projectDir);
std::string MadePath(const std::string& projectDir);

// RFC 3339 in local time with the zone offset, whole seconds.
std::string LocalTime(std::chrono::system_clock::time_point t);

// The made record of the project folder, read under the process-wide lock
// of every made record. Missing is empty; a file that does not parse is
// kept aside by the reader, logged, and counts as empty.
MadeRecord ReadMade(const std::string& projectDir);

// Notes that the run made the thing, once per kind and id. Does nothing
// when the run or the id is empty or no engine is open; a failed write is
// logged, not returned.
void NoteMade(const server::Server& s, const std::string& run, const std::string& kind,
              const std::string& id, const std::string& name);

// The agent run behind a call: its own run, else the run that started the
// live script whose token it carries; empty for the artist, the page and
// scripts no agent started.
std::string AgentRunOf(const server::ToolCtx& ctx);

}  // namespace tulvo::projects
