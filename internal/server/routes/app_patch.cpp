/*
 * Applies a partial change to the app-wide state and answers with the whole state afterwards.
 * patchApp parses the body into appChange, checks the hint names, then goes through mode,
 * settings, hints and onboarding in that order, passing over steps the body doesn't ask for. The
 * helpers store their part under the host's App folder, while changeSettings also updates the
 * running host's Home. Event streams are told of notify and hints before the onboarding step.
 */
#include "internal/server/routes/app_patch.h"

#include <filesystem>
#include <optional>

#include "internal/jsonform/record.h"
#include "internal/server/host/app_settings.h"
#include "internal/server/host/hints.h"
#include "internal/server/host/mode.h"
#include "internal/server/http/reply.h"
#include "internal/server/routes/project_routes.h"

namespace tulvo::server {

namespace {

// An optional tells a key left out from one sent as false or empty: {"notify":false} turns notify
// off, {} leaves it alone. hints_seen needs no such difference, since an empty list marks nothing.
struct appChange {
  std::optional<std::string> mode;
  std::optional<bool> onboarded;
  std::optional<std::string> projects;
  std::optional<bool> machine_tools;
  std::optional<bool> notify;
  std::vector<std::string> hints_seen;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{
        field("mode", &appChange::mode),         field("onboarded", &appChange::onboarded),
        field("projects", &appChange::projects), field("machine_tools", &appChange::machine_tools),
        field("notify", &appChange::notify),     field("hints_seen", &appChange::hints_seen)};
  }
};

// What every event stream passes on after a change of notify or hints.
struct settingsMessage {
  std::string type = "app_settings";
  bool notify = true;
  std::vector<std::string> hints_seen;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("type", &settingsMessage::type),
                      field("notify", &settingsMessage::notify),
                      field("hints_seen", &settingsMessage::hints_seen)};
  }
};

// The order in fields() is the order of keys in the reply, which the tests compare byte for byte.
struct appReply {
  std::string mode;
  bool onboarded = false;
  std::string home;
  bool machine_tools = false;
  bool notify = true;
  std::vector<std::string> hints_seen;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{
        field("mode", &appReply::mode),     field("onboarded", &appReply::onboarded),
        field("home", &appReply::home),     field("machine_tools", &appReply::machine_tools),
        field("notify", &appReply::notify), field("hints_seen", &appReply::hints_seen)};
  }
};

// Changes projects, machine_tools and notify in settings.json; projects
// also becomes the host's Home at once.
errs::Status changeSettings(const Server& s, const appChange& c) {
  // The whole record is read, changed and saved, so settings the body doesn't name keep their
  // values.
  AppSettings settings = ReadAppSettings(s.host->App);
  if (c.projects) {
    // A folder inside a project gives that project's parent: work/show/media/ becomes work when
    // work/show is a project.
    std::string home = OutsideProjects(*c.projects);
    s.host->Home.Set(home);
    settings.projects = home;
  }
  if (c.machine_tools) settings.machine_tools = *c.machine_tools;
  if (c.notify) settings.notify = *c.notify;
  return SaveAppSettings(s.host->App, settings);
}

}  // namespace

// Each step answers at once when it fails; what the steps before it
// changed stays changed.
void patchApp(const Server& s, Response& res, Request& req) {
  appChange c;
  if (auto st = ReadJSON(req, c); !st) return Fail(res, 400, st.error().message());
  // Comes before any write, so a bad hint name also keeps a valid mode in the same body from being
  // stored.
  if (!validHints(c.hints_seen))
    return Fail(res, 400, "a hint is named in lowercase letters, digits and dashes");

  if (c.mode) {
    if (*c.mode != "lite" && *c.mode != "pro")
      return Fail(res, 400, "the mode is \"lite\" or \"pro\"");
    if (auto st = SetMode(s, *c.mode); !st) return Fail(res, 500, st.error().message());
  }

  if (c.projects || c.machine_tools || c.notify) {
    // An empty string is not an absolute path, so it is refused here too.
    if (c.projects && !std::filesystem::path(*c.projects).is_absolute())
      return Fail(res, 400, "the projects folder is a full path");
    if (auto st = changeSettings(s, c); !st) return Fail(res, 500, st.error().message());
  }

  // Read even when the body has no hints, because the reply lists them.
  std::vector<std::string> seen = ReadHints(s.host->App);
  if (!c.hints_seen.empty()) {
    auto [merged, st] = seeHints(s.host->App, c.hints_seen);
    if (!st) return Fail(res, 500, st.error().message());
    seen = std::move(merged);
  }

  // Read back after the save, so message and reply carry stored values, with Notifies() giving
  // true when the file has no notify key. A body with just projects or machine_tools sends no
  // settings message; hints already seen still do.
  const AppSettings settings = ReadAppSettings(s.host->App);
  if (c.notify || !c.hints_seen.empty())
    s.host->AppSubs.Emit(
        jsonform::toJSON(settingsMessage{.notify = settings.Notifies(), .hints_seen = seen}));

  // Onboarding is one-way: false changes nothing.
  if (c.onboarded.value_or(false))
    if (auto st = SetOnboarded(s); !st) return Fail(res, 500, st.error().message());

  WriteJSON(res, appReply{.mode = Mode(s),
                          .onboarded = Onboarded(s),
                          .home = s.host->Home.Get(),
                          .machine_tools = settings.machine_tools,
                          .notify = settings.Notifies(),
                          .hints_seen = std::move(seen)});
}

}  // namespace tulvo::server
