/*
 * Carries out the app's requests to make, open, close, forget and list projects. Bodies are read
 * into the small request structs, whose fields() tells the JSON reader which member goes where.
 * NewProject leaves the work to makeProject, which checks the input, picks a free folder and has
 * use create the project; the route then reports telemetry and answers. Opening and closing go
 * through the host's registry of open projects, while forgetting just rewrites the recent list
 * under recentMu.
 */
#include "internal/server/routes/project_routes.h"

#include <chrono>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/safefile/whole_path.h"
#include "internal/server/host/activity.h"
#include "internal/server/host/app_settings.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/recent.h"
#include "internal/server/http/reply.h"
#include "internal/textfmt/ascii_name.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace fs = std::filesystem;

namespace {

// Zero or empty members stand for values the page left out; makeProject puts the defaults in their
// place.
struct newProjectReq {
  std::string name;
  std::string location;
  int64_t w = 0, h = 0;
  double fps = 0;
  bool fps_from_footage = false;
  bool dry_run = false;
  // The first timeline's name, in the language of the page that asks.
  std::string timeline;
  static constexpr auto fields() {
    using namespace jsonform;
    using R = newProjectReq;
    return std::tuple{field("name", &R::name),
                      field("location", &R::location),
                      field("w", &R::w),
                      field("h", &R::h),
                      field("fps", &R::fps),
                      field("fps_from_footage", &R::fps_from_footage),
                      field("dry_run", &R::dry_run),
                      field("timeline", &R::timeline)};
  }
};

struct openReq {
  std::string path;
  bool force = false;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("path", &openReq::path), field("force", &openReq::force)};
  }
};

struct closeReq {
  std::string project;
  // Three states matter: absent and true both close at once, while an explicit false refuses as
  // long as work is running.
  std::optional<bool> stop;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("project", &closeReq::project), field("stop", &closeReq::stop)};
  }
};

struct forgetReq {
  std::string path;
  static constexpr auto fields() { return std::tuple{jsonform::field("path", &forgetReq::path)}; }
};

void answerOk(Response& res) {
  res.set(http::field::content_type, "application/json");
  res.set(http::field::cache_control, "no-store");
  res.body() = "{\"ok\":true}\n";
}

}  // namespace

// Walks up to the root without stopping at the first project, so the highest one decides. With
// project.tulvo in /a/P, the folder /a/P/sub gives /a; if /a holds one too, the answer is /. With
// none on the way, the folder itself comes back.
std::string OutsideProjects(const std::string& folder) {
  fs::path p = fs::path(AbsPath(folder)).lexically_normal();
  // lexically_normal keeps a trailing slash, and the parent of /a/b/ is /a/b, so the slash goes
  // first to make the first step up a real one. The root keeps its slash.
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  p = s;
  fs::path answer = p;
  std::error_code ec;
  for (fs::path at = p;; at = at.parent_path()) {
    // With the error code, a folder that can't be looked into counts as holding no project instead
    // of throwing.
    if (fs::exists(at / "project.tulvo", ec)) answer = at.parent_path();
    if (at.parent_path() == at || at.empty()) break;
  }
  return answer.string();
}

// Cleaning comes before the cut, so hyphens that CleanName puts in place of slashes are dropped
// along with the dots at the front. Dots and hyphens further in stay.
std::string ProjectFolderName(std::string_view name) {
  const std::string clean = textfmt::CleanName(name);
  const std::size_t start = clean.find_first_not_of(".- \t");
  if (start == std::string::npos) return "Untitled";
  return clean.substr(start);
}

std::shared_ptr<Proj> makeProject(const Server& s, Response& res, Request& req) {
  auto refuse = [&](int status, const std::string& why) {
    Fail(res, status, why);
    return std::shared_ptr<Proj>();
  };
  newProjectReq body;
  if (!ReadJSON(req, body) || textfmt::TrimSpace(body.name).empty())
    return refuse(400, "a project needs a name");
  std::string name = textfmt::TrimSpace(body.name);
  // One missing side resets both: a width of 1280 with no height gives 1920 by 1080.
  if (body.w == 0 || body.h == 0) body.w = 1920, body.h = 1080;
  if (body.fps == 0) body.fps = 24;
  // Runs after the defaults are in, so 0 never reaches it; 1921 fails as odd, and a negative side
  // fails the lower bound.
  auto side = [](int64_t v) { return v % 2 == 0 && v >= 16 && v <= 16384; };
  if (!side(body.w) || !side(body.h) || body.fps < 1 || body.fps > 240)
    return refuse(
        400,
        "a frame is 16 to 16384 pixels each way, in even numbers, at 1 to 240 frames a second");
  std::string location = body.location.empty() ? s.host->Home.Get() : body.location;
  if (!fs::path(location).is_absolute()) return refuse(400, "the location is a folder's full path");

  fs::path base = OutsideProjects(location);
  const std::string folderName = ProjectFolderName(name);
  fs::path folder = base / folderName;
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link whose target is gone still counts as
  // taken. With "Film" and "Film 2" there, the folder becomes "Film 3".
  for (int k = 2; fs::exists(fs::symlink_status(folder, ec)); ++k)
    folder = base / fmt::format("{} {}", folderName, k);
  // Placed after the checks and the search for a free name, so it refuses and names as a real run
  // does. The null return makes NewProject stop with this answer already written.
  if (body.dry_run) {
    WriteJSON(res,
              nlohmann::json{{"path", folder.string()}, {"folder", folder.filename().string()}});
    return nullptr;
  }

  auto now = std::chrono::system_clock::now();
  engine::Project record;
  // The id is the clock's nanosecond count in hex after a p: a count of 255 would give pff.
  record.id = fmt::format(
      "p{:x}",
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
  record.name = name;
  record.fps = body.fps;
  record.fps_from_footage = body.fps_from_footage;
  record.w = body.w;
  record.h = body.h;
  record.created = textfmt::RFC3339(now);
  // A setting other than "plan" is stored as "edit".
  record.autonomy = ReadAppSettings(s.host->App).autonomy == "plan" ? "plan" : "edit";
  record.bins.push_back({"media", "Media", {}});
  std::string timeline = textfmt::TrimSpace(body.timeline);
  if (timeline.empty()) timeline = "Timeline 1";
  auto p = use(*s.host, std::move(record), {}, folder.string(), timeline);
  if (!p) return refuse(500, p.error().message());
  return *p;
}

void NewProject(const Server& s, Response& res, Request& req) {
  auto p = makeProject(s, res, req);
  if (!p) return;
  const auto& telemetry = s.host->Near.Telemetry;
  // The engine or its record may be null; the event then carries zeros.
  const auto e = p->View.Engine();
  const auto record = e ? e->Project() : nullptr;
  telemetry.Send("project_created", {{"fps", record ? record->fps : 0.0},
                                     {"w", record ? record->w : 0},
                                     {"h", record ? record->h : 0},
                                     {"open", ListProjects(*s.host).size()}});
  telemetry.Reach("first_project");
  WriteJSON(res, nlohmann::json{{"path", p->Where}, {"id", p->Id}});
}

void OpenProjectReq(const Server& s, Response& res, Request& req) {
  openReq body;
  // An empty path isn't absolute either, so a body without one is refused here.
  if (!ReadJSON(req, body) || !fs::path(body.path).is_absolute())
    return Fail(res, 400, "name a project folder by its full path");
  if (auto whole = safefile::WholePath(body.path); !whole)
    return Fail(res, 400, whole.error().message());
  auto p = openProjectForce(*s.host, body.path, body.force);
  if (!p) return FailFor(res, p.error(), 404);
  const auto& telemetry = s.host->Near.Telemetry;
  telemetry.Send("project_opened", {{"open", ListProjects(*s.host).size()}});
  telemetry.Reach("first_project");
  WriteJSON(res, nlohmann::json{{"path", (*p)->Where}, {"id", (*p)->Id}, {"name", Name(**p)}});
}

void CloseProject(const Server& s, Response& res, Request& req) {
  closeReq body;
  if (auto st = ReadOptionalJSON(req, body); !st) return Fail(res, 400, st.error().message());
  std::shared_ptr<Proj> p;
  // A project named in the body wins, and an unknown name is a 404. Without a name, the request's
  // own project is looked up by id.
  if (!body.project.empty()) {
    p = Find(*s.host, body.project);
    if (!p) return Fail(res, 404, "no open project is " + body.project);
  } else if (s.proj && !s.proj->Id.empty()) {
    p = ByID(*s.host, s.proj->Id);
  }
  // With nothing to close the answer is still ok, so closing twice without a name does no harm.
  if (!p || p->Id.empty()) return answerOk(res);
  if (body.stop.has_value() && !*body.stop) {
    Working w = projWorking(*p);
    // A single running render is enough for the 409, and the counts let the page say what is still
    // going on.
    if (w.turns + w.renders + w.imports > 0) {
      res.result(409);
      WriteJSON(res,
                nlohmann::json{
                    {"error", "it is still working: close it with stop=True to stop that work"},
                    {"turns", w.turns},
                    {"renders", w.renders},
                    {"imports", w.imports}});
      return;
    }
  }
  closeOpen(*s.host, p);
  answerOk(res);
}

void ForgetProject(const Server& s, Response& res, Request& req) {
  forgetReq body;
  if (auto st = ReadOptionalJSON(req, body); !st) return Fail(res, 400, st.error().message());
  {
    // The lock covers reading, filtering and saving, so a change made by another holder of
    // recentMu in between can't be lost. Paths are compared as plain text, and one that isn't
    // listed leaves the list as it was.
    std::lock_guard l(recentMu);
    std::vector<Recent> kept;
    for (auto& r : Recents(s))
      if (r.path != body.path) kept.push_back(std::move(r));
    SaveRecents(s, std::move(kept));
  }
  answerOk(res);
}

void OpenProjects(const Server& s, Response& res, Request&) { WriteJSON(res, Summary(*s.host)); }

}  // namespace tulvo::server
