// Scripts run for real: a host serving a project on a loopback port, the
// python3 on the PATH, and either the shipped client or a bare runner that
// runs a script as plain Python.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/script_ctx.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/scripts/live_scripts.h"
#include "internal/server/scripts/run_script.h"
#include "internal/testdir/scoped_env.h"

namespace tulvo::scripts::testing {

using nlohmann::json;
namespace fs = std::filesystem;

inline const std::string kClient = std::string(TULVO_SOURCE_DIR) + "/python";

struct Scripted : oprun::testing::Landing {
  server::Server s;
  // Each run's folder lies here, so that what it leaves is easy to find.
  std::unique_ptr<testdir::ScopedEnv> tmpdir;

  void SetUp() override {
    Landing::SetUp();
    s = p->View;
    // The listen address as the flag may give it: the port alone.
    h.Addr = ":" + std::to_string(srv->Port());
    h.Python = "python3";
    h.Client = kClient;
    fs::create_directories(tmp / "runs");
    tmpdir = std::make_unique<testdir::ScopedEnv>("TMPDIR", tmp / "runs");
    StartUp(h);
  }
  void TearDown() override {
    tmpdir.reset();
    Landing::TearDown();
  }

  // A client folder whose runner runs the script as plain Python, for what
  // the backend itself holds a script to; the client still imports, for
  // the way to the editor from inside the sandbox.
  void bareRunner() {
    const fs::path dir = tmp / "bare";
    fs::create_directories(dir / "tulvo");
    // The client's modules, but not its runner.
    for (const auto& f : fs::directory_iterator(fs::path(kClient) / "tulvo"))
      if (f.path().extension() == ".py" && f.path().filename() != "sandbox.py")
        fs::copy_file(f.path(), dir / "tulvo" / f.path().filename(),
                      fs::copy_options::overwrite_existing);
    std::ofstream(dir / "tulvo" / "sandbox.py")
        << "import os, sys\n"
           "sys.path[0] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))\n"
           "exec(compile(open(sys.argv[1]).read(), 'script.py', 'exec'), {'__name__': "
           "'__main__'})\n";
    h.Client = dir.string();
  }

  void addRun(const std::string& id, const std::string& proposal = "") {
    auto& area = runs::AgentsOf(s);
    std::lock_guard lock(area.Mu);
    runs::Run r;
    r.id = id;
    r.thread = id;
    r.timeline = tl;
    r.status = "running";
    r.proposal = proposal;
    area.store.Runs.push_back(std::move(r));
  }

  ToolOut run(const std::string& code, int64_t timeout = 60, const std::string& runId = "") {
    return RunScript(s, {.Run = runId, .Timeline = tl}, {}, tl, code, "Lay", "", timeout);
  }
  // A timeline op as a script sends it through tl.edit.
  static std::string insertOp(int64_t at, int64_t len) {
    return json{
        {"op", "timeline.insert"}, {"src", "s1"}, {"in", 0}, {"len", len}, {"at", at}, {"a", "-"}}
        .dump();
  }
};

}  // namespace tulvo::scripts::testing
