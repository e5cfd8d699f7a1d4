// A real host on a loopback port behind its gate, with one open project, a
// timeline and an agent run of thread t1 as the run area holds it, for the
// calls' tests over HTTP; with the official MCP client (mcpclient/client.mjs)
// to drive it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/callers.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/services.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools::testing {

using nlohmann::json;
using server::testing::Headers;
using server::testing::Reply;

inline const std::string kClientDir = TULVO_SOURCE_DIR "/internal/server/agent/tools/mcpclient";

struct McpFixture : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  server::Server s;
  std::string tl;
  std::unique_ptr<server::testing::Served> srv;

  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    HostFixture::SetUp();
    p = open("demo", "p1", "Demo");
    ASSERT_TRUE(p);
    s = server::Server{&h, p.get()};
    tl = s.CurrentTimeline();
    ASSERT_FALSE(tl.empty());
    addRun("r1", "t1", "running");
    srv = serveGuarded();
  }
  void TearDown() override {
    srv.reset();
    // The project's close waits for active runs; these have no turn to end.
    auto& area = runs::AgentsOf(s);
    {
      std::lock_guard lock(area.Mu);
      for (runs::Run& r : area.store.Runs) r.status = "done";
    }
    HostFixture::TearDown();
  }

  void addRun(const std::string& id, const std::string& thread, const std::string& status,
              bool plan = false) {
    auto& area = runs::AgentsOf(s);
    {
      std::lock_guard lock(area.Mu);
      area.store.Runs.push_back(runs::Run{.id = id,
                                          .thread = thread,
                                          .timeline = tl,
                                          .status = status,
                                          .started = textfmt::NowRFC3339Nano(),
                                          .plan = plan});
    }
  }
  void endRun(const std::string& id) {
    auto& area = runs::AgentsOf(s);
    std::lock_guard lock(area.Mu);
    area.Find(id)->status = "done";
  }

  // The token the run area gives the thread's agent.
  std::string threadToken(const std::string& project, const std::string& thread) {
    return std::string(server::kThreadPrefix) +
           server::derived(h, "thread", project + std::string(1, '\0') + thread);
  }
  std::string mcpPath(const std::string& thread = "t1") { return "/p/p1/mcp/" + thread; }

  Reply post(const std::string& target, const std::string& body, Headers hs = {}) {
    bool named = false;
    for (auto& [k, v] : hs) named = named || k == "Authorization";
    if (!named) hs.emplace_back("Authorization", "Bearer " + threadToken("p1", "t1"));
    return server::testing::Send(srv->Port(), server::http::verb::post, target, std::move(hs),
                                 body);
  }
  json rpc(const std::string& body, Headers hs = {}) {
    Reply r = post(mcpPath(), body, std::move(hs));
    EXPECT_EQ(r.result_int(), 200) << r.body();
    return json::parse(r.body(), nullptr, false);
  }

  // The project's audit lines, oldest first.
  std::vector<json> auditLines() {
    std::istringstream in(server::testing::slurp(s.Engine()->Dir() + "/log/audit.jsonl"));
    std::vector<json> out;
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }
  std::vector<runs::Step> stepsOf(const std::string& run) {
    auto& area = runs::AgentsOf(s);
    std::lock_guard lock(area.Mu);
    return area.Find(run)->steps;
  }

  // Waits for the run's next card and answers it with the option; the
  // card's text, or empty when none came within a while.
  std::string answerCard(const std::string& run, const std::string& option) {
    for (int i = 0; i < 500; ++i) {
      for (const runs::Step& st : stepsOf(run))
        if (st.kind == "ask" && runs::Waiting(st.status)) {
          EXPECT_TRUE(runs::AgentsOf(s).Answer(run, st.id, runs::AskAnswer{.option = option}));
          return st.text;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }
  int cardsShown(const std::string& run) {
    int n = 0;
    for (const runs::Step& st : stepsOf(run)) n += st.kind == "ask";
    return n;
  }

  // Runs the MCP client's steps against the thread's endpoint: one answer
  // line each. Given a backend program, the client speaks to it over
  // standard input and output as to its mcp-stdio bridge.
  std::vector<json> client(const json& steps, const std::string& token = "",
                           const std::string& path = "", const std::string& backend = "") {
    EXPECT_TRUE(std::filesystem::exists(kClientDir + "/node_modules/@modelcontextprotocol/sdk"))
        << "the MCP client's packages are missing: run make deps";
    const std::string url =
        "http://127.0.0.1:" + std::to_string(srv->Port()) + (path.empty() ? mcpPath() : path);
    std::vector<std::string> args{kClientDir + "/client.mjs", url,
                                  token.empty() ? threadToken("p1", "t1") : token, steps.dump()};
    if (!backend.empty()) args.push_back(backend);
    osproc::Ran ran = osproc::Output({}, std::chrono::seconds(90), "node", std::move(args));
    EXPECT_TRUE(ran.status) << ran.status.error().message() << "\n" << ran.output;
    std::vector<json> out;
    std::istringstream in(ran.output);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    EXPECT_EQ(out.size(), steps.size()) << ran.output;
    return out;
  }
  std::future<std::vector<json>> clientLater(const json& steps) {
    return std::async(std::launch::async, [this, steps] { return client(steps); });
  }
};

}  // namespace tulvo::tools::testing
