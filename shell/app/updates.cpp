#include "shell/app/updates.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "shell/app/app.h"
#include "shell/config/build_settings.h"
#include "shell/service/backend_client.h"
#include "shell/service/finding.h"
#include "shell/update/install.h"
#include "shell/update/loop.h"

namespace tulvo::shell {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An installed program never lets its environment swap the feed or the key
// that says what it installs.
std::string setting(const char* env, std::string built) {
  if (!kTestBuild) return built;
  const char* v = std::getenv(env);
  return v && *v ? std::string(v) : built;
}

// The build's updater settings; in a test build the environment's
// TULVO_UPDATE_* take their place for a test's local feed.
Feed feedSettings() {
  Feed f;
  const auto& updater = TheApp().context.config.components.at("updater");
  for (const auto& e : updater.value("endpoints", nlohmann::json::array()))
    if (e.is_string()) f.endpoints.push_back(e.get<std::string>());
  if (auto e = setting("TULVO_UPDATE_FEED", ""); !e.empty()) f.endpoints = {e};
  f.pubkey = setting("TULVO_UPDATE_PUBKEY", updater.value("pubkey", ""));
  f.token = setting("TULVO_UPDATE_TOKEN", kRuntimeToken);
  f.caFile = setting("TULVO_UPDATE_CA", "");
  return f;
}

fs::path ownProgram() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  std::string text = exe.string();
  if (constexpr std::string_view gone = " (deleted)"; text.ends_with(gone))
    text.resize(text.size() - gone.size());
  return text;
}

// Runs save_windows on the UI thread and waits for it.
void saveWindowsNow() {
  auto done = std::make_shared<std::promise<void>>();
  auto saved = done->get_future();
  PostToUi([done] {
    save_windows();
    done->set_value();
  });
  saved.wait_for(10s);
}

errs::Status installNow(const PendingUpdate& u, const Feed& feed) {
  fs::path exe = ownProgram();
  if (exe.empty()) return errs::Error("the program's own file could not be determined");
  return install_package(u, feed.pubkey, exe.parent_path().string(), exe.filename().string());
}

[[noreturn]] void restartInto(const fs::path& exe) {
  std::vector<std::string> args = TheApp().argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(exe.c_str(), argv.data());
  std::fprintf(stderr, "the updated program did not start: %s\n", std::strerror(errno));
  std::_Exit(1);
}

bool waitServiceReady(std::chrono::milliseconds within) {
  auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (TheApp().service.Status() == ServiceStatus::ready) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(100ms);
  }
}

// The install path of "install": stop the backend, save the windows,
// install and restart; on failure bring a backend back to hear why.
std::pair<std::string, bool> installPath(PendingUpdate u, const Feed& feed) {
  auto& app = TheApp();
  app.service.stopping = true;
  const uint16_t port = app.service.port;
  stop_backend(port, "pause");
  errs::Status st;
  if (!wait_port_closed(port, 30s)) {
    kill_tree(app.service);
    // Installing under a live backend would swap its files away.
    if (!wait_port_closed(port, 5s)) st = errs::Error("the editor service did not stop");
  }
  if (st) {
    app.shell.quitting = true;
    saveWindowsNow();
    // Taken before the swap: after it the running file lies in the old folder.
    const fs::path exe = ownProgram();
    st = installNow(u, feed);
    if (st) restartInto(exe);
  }
  std::fprintf(stderr, "the update did not install: %s\n", st.error().message().c_str());
  app.shell.quitting = false;
  app.service.stopping = false;
  if (!port_answers(app.service.port, 300ms)) app.service.SetStatus(ServiceStatus::starting);
  return {st.error().message(), waitServiceReady(120s)};
}

std::once_flag started;

}  // namespace

bool updates_offered() {
  Feed feed = feedSettings();
  return !feed.endpoints.empty() && !feed.pubkey.empty();
}

void start_update_thread() {
  std::call_once(started, [] {
    if (!updates_offered()) return;
    Feed feed = feedSettings();
    auto& app = TheApp();
    UpdatePorts ports{
        .port = [&app] { return app.service.port.load(); },
        .pid = [&app] { return int(app.service.ChildPid()); },
        .request = backend_request,
        .install = [feed](PendingUpdate u) { return installPath(std::move(u), feed); },
    };
    std::thread([feed, ports = std::move(ports), &app] {
      UpdateLoop(feed, app.context.config.version, app.pending, ports).Run();
    }).detach();
  });
}

bool has_pending_update() { return TheApp().pending.Has(); }

void install_pending_update() {
  auto u = TheApp().pending.Take();
  if (!u) return;
  if (!wait_port_closed(TheApp().service.port, 15s)) {
    std::fprintf(stderr, "the update was dropped: the editor service still runs\n");
    return;
  }
  if (auto st = installNow(*u, feedSettings()); !st)
    std::fprintf(stderr, "the update did not install: %s\n", st.error().message().c_str());
}

}  // namespace tulvo::shell
