// What each open project is doing and whether it needs the artist, summed
// up in one record per project for the page, the tray, project.list and the
// host status; and the process-wide numbering of the windows that show
// projects.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/host/open_run.h"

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

// The title of a thread: the first line of its prompt, trimmed; over 60
// characters, its first 59 and "…".
std::string RunTitle(std::string_view prompt);

// The summary of one project.
OpenProject Brief(Proj& p);
// One summary per open project, oldest opened first.
std::vector<OpenProject> Summary(Host& h);

// Tells every page at once that projects opened, closed or woke: a
// "projects" message with the summary.
void Changed(Host& h);
// The "activity" messages: after each poke of the host's Activity, a little
// later, the summary when it differs from the one this loop sent last.
// Runs until the stop.
void activityFeed(Host& h, std::stop_token stop);
// The page shows the project: it becomes the one on screen, and a turn that
// ended unseen is seen.
void Focus(Host& h, Proj& p);

// The label's window number: given the first time it is asked for and kept
// for the life of the process; numbers are never reused.
int64_t windowNo(const std::string& label);
// Notes that the window shows the project, numbering its label, until the
// release is called; a page without a label is no window.
std::function<void()> shownIn(const Proj& p, const std::string& label);
// The windows that show the project, smallest number first.
std::vector<OpenWindow> windowList(const Proj& p);

}  // namespace tulvo::server
