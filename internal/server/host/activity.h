// What each open project is doing and whether it needs the artist, summed
// up in one record per project for the page, the tray, project.list and the
// host status; and the process-wide numbering of the windows that show
// projects.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"

namespace tulvo::server {

// One window that shows a project: the label its page gave the event
// stream and that label's number.
struct OpenWindow {
  std::string label;
  int64_t n = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("label", &OpenWindow::label), field("n", &OpenWindow::n)};
  }
};

// One running agent turn, the latest of its thread.
struct OpenRun {
  std::string id;
  std::string thread;
  std::string title;
  std::string status;
  bool waiting = false;
  std::string timeline;
  std::string timeline_name;
  static constexpr auto fields() {
    using namespace jsonform;
    using R = OpenRun;
    return std::tuple{field("id", &R::id),
                      field("thread", &R::thread),
                      field("title", &R::title),
                      field("status", &R::status),
                      omitEmpty("waiting", &R::waiting),
                      omitEmpty("timeline", &R::timeline),
                      omitEmpty("timeline_name", &R::timeline_name)};
  }
};

// The activity summary of one open project.
struct OpenProject {
  std::string id;
  std::string name;
  std::string path;
  std::string state;  // needs, working, rendering, done, failed or idle
  int64_t pages = 0;
  std::vector<OpenWindow> windows;
  bool parked = false;
  int64_t turns = 0;
  int64_t renders = 0;
  int64_t imports = 0;
  int64_t needs = 0;
  double render = 0;  // the highest progress among running renders
  std::vector<OpenRun> runs;
  static constexpr auto fields() {
    using namespace jsonform;
    using O = OpenProject;
    return std::tuple{field("id", &O::id),
                      field("name", &O::name),
                      field("path", &O::path),
                      field("state", &O::state),
                      field("pages", &O::pages),
                      field("windows", &O::windows),
                      omitEmpty("parked", &O::parked),
                      field("turns", &O::turns),
                      field("renders", &O::renders),
                      field("imports", &O::imports),
                      field("needs", &O::needs),
                      omitEmpty("render", &O::render),
                      field("runs", &O::runs)};
  }
};

// The summary of one project.
OpenProject Brief(Proj& p);
// One summary per open project, oldest opened first.
std::vector<OpenProject> Summary(Host& h);

// The label's window number: given the first time it is asked for and kept
// for the life of the process; numbers are never reused.
int64_t windowNo(const std::string& label);
// The windows that show the project, smallest number first.
std::vector<OpenWindow> windowList(const Proj& p);

}  // namespace tulvo::server
