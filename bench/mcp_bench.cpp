// One agent edit over MCP (tools/call of edit with one timeline.insert)
// against the same op over POST /api/ops/timeline.insert, both into the
// agent run's proposal, on the host served on a loopback port with
// keep-alive connections. The two alternate, and after each the proposal is
// cut back to its first batch, untimed, so every call meets the same
// proposal. With the argument 1 the run's steps are cut back too, so every
// call also meets the same run; with 0 they grow by one a call, as in a
// long turn. Reports p50 and p99 of each and what the MCP layer adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/backend_run.h"
#include "bench/bench_project.h"
#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/callers.h"
#include "internal/server/host/guard.h"
#include "internal/server/host/projects.h"
#include "internal/server/http/listener.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/route_table.h"
#include "internal/server/services.h"

namespace {

using steady = std::chrono::steady_clock;
using json = nlohmann::json;
namespace server = tulvo::server;

double at(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
}

const json kInsert = {{"src", "s1"}, {"in", 0}, {"len", 10}, {"at", 100}, {"a", "-"}};

void BM_EditOverMcpAgainstTheOpRoute(benchmark::State& state) {
  tulvo::testdir::TempDir tmp{"bench-mcp"};
  server::Host h;
  h.App = tmp / "data";
  std::filesystem::create_directories(h.App);
  h.Addr = "127.0.0.1:8790";
  h.Token = "tok";
  h.Near.Routes = server::RouteTable("");
  h.Near.MakeServices = server::MakeServices;
  server::initHost(h);
  static std::once_flag runners;
  std::call_once(runners, tulvo::oprun::StartUp);

  const std::string dir = tmp / "project";
  {
    auto e = tulvo::engine::Engine::Open(tulvo::engine::bench::benchProject(), {}, dir);
    if (!e || !(*e)->SaveProject()) throw std::runtime_error("no bench project");
    (*e)->Close();
  }
  auto opened = server::openProjectForce(h, dir, false);
  if (!opened) throw std::runtime_error(opened.error().message());
  server::Server s = (*opened)->View;
  const std::string pid = s.Engine()->Project()->id;
  const std::string tl = s.CurrentTimeline();

  // An agent run of thread t1, as a turn leaves it while it works.
  auto& area = tulvo::runs::AgentsOf(s);
  {
    std::lock_guard lock(area.Mu);
    area.store.Runs.push_back(
        tulvo::runs::Run{.id = "r1", .thread = "t1", .timeline = tl, .status = "running"});
  }
  const std::string threadToken =
      std::string(server::kThreadPrefix) + server::derived(h, "thread", pid + '\0' + "t1");

  auto listener = server::Listener::Listen(
      "127.0.0.1:0",
      server::guard(
          h.Reg.None->View,
          [&h](server::Response& res, server::Request& req) { serveProject(h, res, req); }, h.Token,
          ""));
  if (!listener) throw std::runtime_error(listener.error().message());
  tulvo::bench::Client agent((*listener)->Port(), threadToken);
  tulvo::bench::Client app((*listener)->Port(), h.Token);

  json insert = kInsert;
  insert["op"] = "timeline.insert";
  insert["reason"] = "Open on the talk";
  int id = 0;
  auto mcpCall = [&] {
    json call{{"jsonrpc", "2.0"},
              {"id", ++id},
              {"method", "tools/call"},
              {"params", {{"name", "edit"}, {"arguments", {{"ops", {insert}}}}}}};
    return agent.Do("POST", "/p/" + pid + "/mcp/t1", call.dump());
  };
  // The first batch begins the run's proposal; the rest are cut back to it.
  if (auto a = mcpCall(); a.status != 200 || a.body.find("\"isError\":false") == std::string::npos)
    throw std::runtime_error("the first edit failed: " + a.body);
  const std::string proposal = area.ProposalOf("r1");
  json op = kInsert;
  op["proposal"] = proposal;
  const std::string opBody = op.dump();
  const std::string opTarget = "/api/ops/timeline.insert?project=" + pid;

  const bool sameRun = state.range(0) == 1;
  auto cutBack = [&] {
    (void)s.Engine()->Truncate(proposal, 1);
    if (!sameRun) return;
    std::lock_guard lock(area.Mu);
    area.Find("r1")->steps.resize(1);
  };
  std::vector<double> mcp, route;
  int failed = 0;
  for (auto _ : state) {
    auto t0 = steady::now();
    auto a = mcpCall();
    mcp.push_back(std::chrono::duration<double, std::milli>(steady::now() - t0).count());
    state.PauseTiming();
    failed += a.status != 200 || a.body.find("\"isError\":false") == std::string::npos;
    cutBack();
    state.ResumeTiming();

    t0 = steady::now();
    auto b = app.Do("POST", opTarget, opBody);
    route.push_back(std::chrono::duration<double, std::milli>(steady::now() - t0).count());
    state.PauseTiming();
    failed += b.status != 200 || b.body.find("\"status\":\"ok\"") == std::string::npos;
    cutBack();
    state.ResumeTiming();
  }
  state.counters["mcp_p50_ms"] = at(mcp, 0.5);
  state.counters["mcp_p99_ms"] = at(mcp, 0.99);
  state.counters["op_p50_ms"] = at(route, 0.5);
  state.counters["op_p99_ms"] = at(route, 0.99);
  state.counters["added_p50_ms"] = at(mcp, 0.5) - at(route, 0.5);
  state.counters["failed"] = failed;

  {
    std::lock_guard lock(area.Mu);
    area.Find("r1")->status = "done";  // the close waits for active runs
  }
  listener->reset();
  for (auto& p : server::ListProjects(h)) server::closeOpen(h, p);
}

BENCHMARK(BM_EditOverMcpAgainstTheOpRoute)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
