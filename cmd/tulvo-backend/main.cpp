// tulvo-backend: the editor's service. Answers describe and bridges
// mcp-stdio without starting; otherwise reads the command line, settles its
// folders and token, listens, reopens the last run's projects, writes
// host.json and serves.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cmd/tulvo-backend/describe.h"
#include "cmd/tulvo-backend/flags.h"
#include "cmd/tulvo-backend/folders.h"
#include "cmd/tulvo-backend/mcp_stdio.h"
#include "cmd/tulvo-backend/motion_browser.h"
#include "cmd/tulvo-backend/runtime_parts.h"
#include "cmd/tulvo-backend/start.h"
#include "internal/agent/chrome.h"
#include "internal/agent/look.h"
#include "internal/logtail/log.h"
#include "internal/motion/render/browser.h"
#include "internal/motion/render/renderer.h"
#include "internal/osproc/parent.h"
#include "internal/plughost/shared_file.h"
#include "internal/script/client.h"
#include "internal/server/agent/runs/lifecycles.h"
#include "internal/server/agent/setup/claude_install.h"
#include "internal/server/agent/setup/program_setup.h"
#include "internal/server/agent/tools/project_path.h"
#include "internal/server/cloud/account_port.h"
#include "internal/server/cloud/updates.h"
#include "internal/server/core/lifecycles.h"
#include "internal/server/jobs/frame_memory.h"
#include "internal/server/exchange/timeline_bytes.h"
#include "internal/server/host/activity.h"
#include "internal/server/host/app_settings.h"
#include "internal/server/host/edit_lock.h"
#include "internal/server/host/guard.h"
#include "internal/server/host/host_actions.h"
#include "internal/server/host/keep_alive.h"
#include "internal/server/host/mode.h"
#include "internal/server/host/parking.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/recent.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/picture/grading/grade_runners.h"
#include "internal/server/plugins/plugins.h"
#include "internal/server/projects/generated_media.h"
#include "internal/server/projects/record_frames.h"
#include "internal/server/projects/source_frames.h"
#include "internal/server/reports/telemetry_start.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/motiondraw/port.h"
#include "internal/server/model/relay.h"
#include "internal/server/route_table.h"
#include "internal/server/routes/project_routes.h"
#include "internal/server/scripts/live_scripts.h"
#include "internal/server/services.h"
#include "internal/server/transcribe/transcribe.h"

namespace fs = std::filesystem;
using namespace tulvo;

int main(int argc, char** argv) {
  const std::string handed = backend::takeHandedToken();
  std::vector<std::string> args(argv + 1, argv + argc);
  // An agent program's child: no flag, folder, log or socket of the service.
  if (args.size() >= 2 && args[0] == "mcp-stdio") return backend::MCPStdio(args[1]);
  if (args.size() >= 2 && args[0] == "motion-browser") return backend::MotionBrowser(args[1]);
  if (!args.empty() && args[0] == "describe") {
    std::cout << backend::Describe();
    return 0;
  }

  backend::Flags flags;
  if (auto code = flags.Parse(args)) return *code;
  if (flags["data"].empty()) logtail::Fatal("-data is required");
  jobs::MapFrameBlocks();

  auto host = std::make_unique<server::Host>();  // never freed: every thread reaches it
  server::Host& h = *host.release();
  h.App = server::AbsPath(flags["data"]);
  h.Home.Set(flags["projects"].empty() ? backend::DefaultProjects()
                                       : server::AbsPath(flags["projects"]));
  std::error_code ec;
  fs::create_directories(h.App, ec);
  if (ec) logtail::Fatal(ec.message());
  fs::remove(fs::path(h.App) / "tours.json", ec);
  // A projects folder chosen in the app's settings wins over the flag.
  if (auto settings = server::ReadAppSettings(h.App); !settings.projects.empty())
    h.Home.Set(server::OutsideProjects(server::AbsPath(settings.projects)));

  h.Addr = flags["addr"];
  h.Python = flags["python"];
  h.Dist = server::AbsPath(flags["dist"]);
  h.Client = script::FindClient(flags["client"], flags["dist"]);
  h.AgentScript = server::AbsPath(flags["agent-script"]);
  h.Node = flags["agent-cmd"];
  backend::startRuntime(flags, h);
  h.Chrome = agent::FindChrome(flags["chrome"]);
  if (!h.AgentScript.empty())
    if (auto recorder = fs::path(h.AgentScript).parent_path() / "record.mjs"; fs::exists(recorder, ec))
      h.Recorder = recorder.string();
  h.MotionScript = motionrender::FindMotionRenderer(flags["motion-renderer"], h.AgentScript, h.Dist);
  h.ClaudeInstallURL = flags["claude-install-url"];
  h.ClaudeInstallSum = flags["claude-install-sha256"];
  h.ClaudeRegistry = flags["claude-registry"];
  // Claude Code installed from its card is found from the first request on.
  agent::LookAlsoIn((fs::path(setup::ClaudeFolder(h.App)) / "bin").string());
  h.Version = flags["version"];
  h.Args = args;
  // A whole number already; an absurd one must not overflow the count.
  h.RenderSlots = int(
      std::clamp<long long>(std::strtoll(flags["render-slots"].c_str(), nullptr, 10), 1, INT_MAX));
  h.PosthogKey = flags["posthog-key"];
  h.PosthogHost = flags["posthog-url"];
  while (h.PosthogHost.ends_with('/')) h.PosthogHost.pop_back();
  h.Started = std::chrono::system_clock::now();
  // The client exists before anything can record.
  reports::StartTelemetry(h, reports::Endpoint(flags["telemetry-url"], flags["cloud-url"]));
  core::DeclareLifecycles();
  runs::DeclareLifecycles();
  motionrender::BrowserLife();
  oprun::StartUp();
  transcribe::StartUp();
  tools::StartUp();
  scripts::StartUp(h);
  plugins::StartUp(h);
  grading::StartUp();
  h.Near.HeldBy = server::HeldBy;
  h.Near.HoldLock = server::HoldLock;
  h.Near.DropLock = server::DropLock;
  h.Near.Remember = server::Remember;
  h.Near.DropMade = projects::DropMade;
  h.Near.DropGenerated = projects::DropGenerated;
  h.Near.FrameJPEG = projects::FrameJPEG;
  h.Near.RecordJPEG = [](const server::Server& s, std::shared_ptr<engine::Engine> e,
                         std::shared_ptr<const engine::Timeline> t, int64_t frame, int64_t width,
                         const std::optional<server::Crop>& crop) {
    return projects::RecordJPEG(s, std::move(e), std::move(t), frame, width, crop);
  };
  h.Near.Routes = server::RouteTable(h.Dist);
  h.Near.Exchange.OtioBytes = exchange::OtioBytes;
  h.Near.Motions = motiondraw::Port();
  h.Near.MakeServices = server::MakeServices;
  h.Near.Note = [] { server::hostLife().note(); };
  h.Near.Wake = [&h](server::Proj& p) { return server::wake(p, h); };
  h.Near.Changed = [&h] { server::Changed(h); };
  model::StartUp(h, setup::Forget);
  cloud::StartUpdates(h);
  server::hostLife().idleExit = server::idleExitFlag(flags["idle-exit"]);
  server::hostLife().endDrawing = motiondraw::EndRuns;
  server::hostLife().flushTelemetry = [&h] { reports::FlushTelemetry(h); };
  // Signals are blocked before any thread starts (the projects' import
  // workers, the listener's): a thread that let one through would end the
  // process without its pause.
  backend::stopOnSignals(h);
  // The app's process: the backend ends with it, even when it was killed.
  if (long long parent = std::strtoll(flags["parent"].c_str(), nullptr, 10); parent > 0)
    std::thread([parent] { osproc::ExitWithParent(pid_t(parent), [] { plughost::Cleanup(); }); }).detach();
  cloud::StartAccount(h, flags["workos-client"], flags["workos-url"], flags["cloud-url"]);
  server::initHost(h);
  std::thread([&h] { server::activityFeed(h, {}); }).detach();
  backend::wireFonts(h);

  backend::settleToken(h, flags["token"], flags.Given("token"), handed);

  server::Server none = h.Reg.None->View;
  // The mode first derived stays the app's mode from then on.
  // Setting the mode asks for its runtime parts; a mode set before is asked for here.
  if (!fs::exists(fs::path(h.App) / "mode.json")) {
    if (auto st = server::SetMode(none, server::Mode(none)); !st)
      logtail::Logf("mode: {}", st.error().message());
  } else {
    backend::getModeParts(h, server::Mode(none));
  }
  reports::RunTelemetry(h);
  server::Service serve = server::guard(
      none,
      [&h](server::Response& res, server::Request& req) { server::serveProject(h, res, req); },
      h.Token, flags["allow-host"]);
  auto listener = backend::listenRetrying(h.Addr, serve);
  if (!listener) logtail::Fatal(listener.error().message());

  server::startUp(h);
  if (const std::string& open = flags["open"]; !open.empty())
    if (auto p = server::openProjectForce(h, open, false); !p)
      logtail::Logf("open {}: {}", open, p.error().message());

  server::writeHostFile(h);
  logtail::Logf("editor service on http://{}", flags["addr"]);
  std::thread([&h] { server::keepAlive(h); }).detach();
  std::thread([&h] { server::parker(h); }).detach();
  // The listener serves on its own threads until the process ends.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}
