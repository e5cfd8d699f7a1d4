/*
 * Builds the JSON description of a project from its engine's record, timelines and problems.
 */
#include "internal/server/host/project_info.h"

#include "internal/engine/model/timeline.h"

namespace tulvo::server {

std::vector<TimelineBrief> TimelinesInBrief(engine::Engine& e) {
  std::vector<TimelineBrief> out;
  // A timeline without a parent gets an empty text, which the JSON form leaves out.
  for (auto& t : e.Timelines())
    out.push_back({t->id, t->name, t->fps, t->w, t->h, engine::Length(*t), t->updated,
                   t->parent ? t->parent->id : ""});
  return out;
}

nlohmann::json ProjectInfo(const Server& s) {
  auto e = s.Engine();
  return nlohmann::json{
      {"project", nlohmann::json::parse(jsonform::toJSON(*e->Project()))},
      {"path", s.proj->Where},
      {"timelines", nlohmann::json::parse(jsonform::toJSON(TimelinesInBrief(*e)))},
      {"problems", e->Problems()}};
}

}  // namespace tulvo::server
