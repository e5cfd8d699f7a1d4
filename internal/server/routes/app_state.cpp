/*
 * Answers the page's start-up question with one JSON record put together from the server's
 * project, the host's lists and the saved settings. Projects on disk are recognised by the
 * project.tulvo file in a folder; InFolder tries the folder itself and then its direct sub-folders
 * through projectIn. AppState fills in the recent projects first and appends the found ones after
 * them, comparing cleaned paths, so a project that is both recent and found appears once, as the
 * recent entry.
 */
#include "internal/server/routes/app_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/activity.h"
#include "internal/server/host/app_settings.h"
#include "internal/server/host/hints.h"
#include "internal/server/host/mode.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {

namespace fs = std::filesystem;

namespace {

// At most this many recent and found projects together.
constexpr std::size_t kListed = 24;

struct shownProject {
  std::string id;
  std::string name;
  std::string path;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("id", &shownProject::id), field("name", &shownProject::name),
                      field("path", &shownProject::path)};
  }
};

struct appState {
  std::optional<shownProject> project;  // null: no project, or a parked one
  std::vector<OpenProject> open;
  std::vector<Recent> recent;
  std::string home;
  std::string os;
  std::string mode;
  bool onboarded = false;
  bool machine_tools = false;
  bool managed = false;
  bool notify = true;
  std::vector<std::string> hints_seen;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("project", &appState::project),
                      field("open", &appState::open),
                      field("recent", &appState::recent),
                      field("home", &appState::home),
                      field("os", &appState::os),
                      field("mode", &appState::mode),
                      field("onboarded", &appState::onboarded),
                      field("machine_tools", &appState::machine_tools),
                      field("managed", &appState::managed),
                      field("notify", &appState::notify),
                      field("hints_seen", &appState::hints_seen)};
  }
};

// The path as the host compares folders: normalised, no trailing separator.
std::string cleaned(const std::string& path) {
  std::string out = fs::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<Recent> projectIn(const fs::path& dir) {
  struct stat st {};
  // A folder where project.tulvo can't be examined, for whatever reason, is simply no project; no
  // error is reported.
  if (::stat((dir / "project.tulvo").c_str(), &st) != 0) return std::nullopt;
  auto when = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  Recent r;
  r.path = dir.string();
  auto record = engine::ReadProject(r.path);
  // A record that can't be read or has no name still gives a row, named after its folder:
  // /films/Demo becomes "Demo".
  r.name = record && !record->name.empty() ? record->name : dir.filename().string();
  // For a found project the project file's modification time stands in as the opened time, and
  // InFolder sorts by it.
  r.opened = stampOf(when);
  r.found = true;
  return r;
}

}  // namespace

std::vector<Recent> InFolder(const std::string& folder) {
  std::vector<Recent> out;
  if (auto r = projectIn(folder)) out.push_back(std::move(*r));
  // The error code keeps the iterator from throwing: an unreadable folder ends the loop and what
  // was found so far is returned.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Each entry has its own error code, so one that can't be examined is skipped without ending
    // the loop, whose condition tests ec.
    std::error_code dirEc;
    if (!it->is_directory(dirEc) || it->path().filename().string().starts_with(".")) continue;
    if (auto r = projectIn(it->path())) out.push_back(std::move(*r));
  }
  // Stamps of one width compare as text; file times carry nanoseconds.
  std::stable_sort(out.begin(), out.end(),
                   [](const Recent& a, const Recent& b) { return a.opened > b.opened; });
  return out;
}

void AppState(const Server& s, Response& res, Request&) {
  appState st;
  // An id alone is not enough: without an engine the project stays null as well.
  if (s.proj && !s.proj->Id.empty() && !s.proj->Parked && s.Engine())
    st.project = shownProject{s.proj->Id, Name(*s.proj), s.proj->Where};
  st.open = Summary(*s.host);
  st.recent = Recents(s);
  std::vector<std::string> known;
  for (auto& r : st.recent) {
    std::error_code ec;
    // A check that fails, for instance for lack of permission, counts as gone just like a missing
    // file.
    r.gone = !fs::exists(fs::path(r.path) / "project.tulvo", ec) || ec;
    known.push_back(cleaned(r.path));
  }
  for (auto& r : InFolder(s.host->Home.Get())) {
    // Found projects fill only the room that is left, newest first: with 20 recent ones at most 4
    // are added.
    if (st.recent.size() >= kListed) break;
    if (std::ranges::find(known, cleaned(r.path)) == known.end()) st.recent.push_back(std::move(r));
  }
  st.home = s.host->Home.Get();
  st.os = "linux";
  st.mode = Mode(s);
  st.onboarded = Onboarded(s);
  AppSettings settings = ReadAppSettings(s.host->App);
  st.machine_tools = settings.machine_tools;
  st.managed = s.host->Rt != nullptr;
  // A setting that was never stored counts as on.
  st.notify = settings.notify.value_or(true);
  st.hints_seen = ReadHints(s.host->App);
  WriteJSON(res, st);
}

}  // namespace tulvo::server
