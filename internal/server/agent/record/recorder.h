// Screen looks and recordings: the recorder record.mjs, run beside the
// agent script on Node, drives Chrome or Chromium on the stage's page,
// performs the steps it is given and answers a picture or films the page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/render/framing.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"
#include "internal/server/http/mux.h"

namespace tulvo::record {

// A look's or a recording's arguments: the request body.
struct RecArgs {
  std::string project;
  bool fresh = false;
  std::string name;
  nlohmann::json setup;  // step objects, passed to the recorder unread
  nlohmann::json steps;
  int64_t width = 0;
  int64_t height = 0;
  double fps = 0;
  std::string names;
  std::vector<std::string> hide;
  std::string timeline;

  static constexpr auto fields() {
    using namespace jsonform;
    using A = RecArgs;
    return std::tuple{field("project", &A::project), field("fresh", &A::fresh),
                      field("name", &A::name),       field("setup", &A::setup),
                      field("steps", &A::steps),     field("width", &A::width),
                      field("height", &A::height),   field("fps", &A::fps),
                      field("names", &A::names),     field("hide", &A::hide),
                      field("timeline", &A::timeline)};
  }
};

using render::PushIn;
using render::RecBox;

// A performed step.
struct RecStep {
  int64_t step = 0;
  std::string action;  // "do"
  std::string name;
  double t = 0;
  double end = 0;
  std::optional<RecBox> box;
  int64_t from = 0, to = 0;
  std::optional<PushIn> push_in;
  std::optional<RecBox> panel;
  std::optional<PushIn> push_panel;
  std::vector<RecBox> panels;

  static constexpr auto fields() {
    using namespace jsonform;
    using S = RecStep;
    return std::tuple{field("step", &S::step),           field("do", &S::action),
                      omitEmpty("name", &S::name),       field("t", &S::t),
                      field("end", &S::end),             omitEmpty("box", &S::box),
                      field("from", &S::from),           field("to", &S::to),
                      omitEmpty("push_in", &S::push_in), omitEmpty("panel", &S::panel),
                      omitEmpty("push_panel", &S::push_panel), omitEmpty("panels", &S::panels)};
  }
};

// One line of the recorder's output.
struct RecResult {
  bool done = false;
  std::string error;
  double progress = 0;
  double seconds = 0;
  int64_t frames = 0;
  std::vector<RecStep> steps;
  nlohmann::json controls;  // passed on unread
  std::string stopped;

  static constexpr auto fields() {
    using namespace jsonform;
    using R = RecResult;
    return std::tuple{omitEmpty("done", &R::done),         omitEmpty("error", &R::error),
                      omitEmpty("progress", &R::progress), omitEmpty("seconds", &R::seconds),
                      omitEmpty("frames", &R::frames),     field("steps", &R::steps),
                      omitEmpty("controls", &R::controls), omitEmpty("stopped", &R::stopped)};
  }
};

// The words written over in the filmed page, and the word written instead.
struct Hide {
  std::vector<std::string> words;
  std::string with;
};

// The names always kept out of the picture while names are hidden.
extern const std::vector<std::string> namedAlways;

// What the call keeps out of the picture; none when names are shown and no
// other word is to be hidden.
std::optional<Hide> FilmHide(const server::Server& s, const RecArgs& a);

// The recorder's plan for the call and the project folder filmed: the
// stage's page at its size, the steps and the words hidden.
struct Plan {
  nlohmann::json plan;
  std::string project;
};
errs::Result<Plan> recPlan(const server::Server& s, const RecArgs& a);

// Runs the recorder on the plan to its final line.
errs::Result<RecResult> runRecorder(const server::Server& s, nlohmann::json plan);

// A look: the steps performed and a picture of the page after them.
errs::Result<server::OpOut> lookScreen(const server::Server& s, const server::ToolCtx& ctx,
                                       const RecArgs& a);
// A recording: the steps filmed into a source of the open project.
errs::Result<server::OpOut> recordScreen(const server::Server& s, const server::ToolCtx& ctx,
                                         const RecArgs& a);

// POST /api/stage/look and /api/stage/record.
void StageModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::record
