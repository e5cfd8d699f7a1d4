// Agent calls over MCP against the plain HTTP routes that answer the same,
// on the host served on a loopback port with keep-alive connections, the
// two alternating call by call.
//
// The edit: tools/call of edit with one timeline.insert against the same op
// over POST /api/ops/timeline.insert, both into the agent run's proposal.
// After each the proposal is cut back to its first batch, untimed, so every
// call meets the same proposal. With the argument 1 the run's steps are cut
// back too, so every call also meets the same run; with 0 they grow by one a
// call, as in a long turn. Reports p50 and p99 of each and what MCP adds.
//
// The reads: tools/call of inspect (the project, the timeline, its clips)
// against POST /api/tools/inspect with the same arguments, on a timeline of
// 200 and of 2,000 clips. Reports the medians, what MCP adds, the ratio and
// the bytes of each answer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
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

double msSince(steady::time_point t0) {
  return std::chrono::duration<double, std::milli>(steady::now() - t0).count();
}

// The host with the bench project open, an agent run of thread t1 on the
// timeline `tl` (the project's current one when empty) as a turn leaves it
// while it works, and a keep-alive client for the agent and for the app.
struct Served {
  tulvo::testdir::TempDir tmp{"bench-mcp"};
  server::Host h;
  server::Server s;
  std::string pid, tl;
  tulvo::runs::Agents* area = nullptr;
  std::unique_ptr<server::Listener> listener;
  std::unique_ptr<tulvo::bench::Client> agent, app;
  int id = 0;

  explicit Served(int clips) {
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
      if (!e) throw std::runtime_error("no bench project");
      if (clips > 0)
        tl = (*e)->NewTimelineFrom("Long", tulvo::engine::bench::timelineOf(clips))->id;
      if (!(*e)->SaveProject()) throw std::runtime_error("no bench project");
      (*e)->Close();
    }
    auto opened = server::openProjectForce(h, dir, false);
    if (!opened) throw std::runtime_error(opened.error().message());
    s = (*opened)->View;
    pid = s.Engine()->Project()->id;
    if (tl.empty()) tl = s.CurrentTimeline();

    area = &tulvo::runs::AgentsOf(s);
    {
      std::lock_guard lock(area->Mu);
      area->store.Runs.push_back(
          tulvo::runs::Run{.id = "r1", .thread = "t1", .timeline = tl, .status = "running"});
    }
    const std::string threadToken =
        std::string(server::kThreadPrefix) + server::derived(h, "thread", pid + '\0' + "t1");

    auto l = server::Listener::Listen(
        "127.0.0.1:0",
        server::guard(
            h.Reg.None->View,
            [this](server::Response& res, server::Request& req) { serveProject(h, res, req); },
            h.Token, ""));
    if (!l) throw std::runtime_error(l.error().message());
    listener = std::move(*l);
    agent = std::make_unique<tulvo::bench::Client>(listener->Port(), threadToken);
    app = std::make_unique<tulvo::bench::Client>(listener->Port(), h.Token);
  }
  ~Served() {
    {
      std::lock_guard lock(area->Mu);
      area->Find("r1")->status = "done";  // the close waits for active runs
    }
    listener.reset();
    for (auto& p : server::ListProjects(h)) server::closeOpen(h, p);
  }

  tulvo::bench::Client::Answer Call(const char* tool, const json& arguments) {
    json call{{"jsonrpc", "2.0"},
              {"id", ++id},
              {"method", "tools/call"},
              {"params", {{"name", tool}, {"arguments", arguments}}}};
    return agent->Do("POST", "/p/" + pid + "/mcp/t1", call.dump());
  }
};

bool callFailed(const tulvo::bench::Client::Answer& a) {
  return a.status != 200 || a.body.find("\"isError\":false") == std::string::npos;
}

const json kInsert = {{"src", "s1"}, {"in", 0}, {"len", 10}, {"at", 100}, {"a", "-"}};

void BM_EditOverMcpAgainstTheOpRoute(benchmark::State& state) {
  Served on(0);
  json insert = kInsert;
  insert["op"] = "timeline.insert";
  insert["reason"] = "Open on the talk";
  const json arguments = {{"ops", {insert}}};
  // The first batch begins the run's proposal; the rest are cut back to it.
  if (auto a = on.Call("edit", arguments); callFailed(a))
    throw std::runtime_error("the first edit failed: " + a.body);
  const std::string proposal = on.area->ProposalOf("r1");
  json op = kInsert;
  op["proposal"] = proposal;
  const std::string opBody = op.dump();
  const std::string opTarget = "/api/ops/timeline.insert?project=" + on.pid;

  const bool sameRun = state.range(0) == 1;
  auto cutBack = [&] {
    (void)on.s.Engine()->Truncate(proposal, 1);
    if (!sameRun) return;
    std::lock_guard lock(on.area->Mu);
    on.area->Find("r1")->steps.resize(1);
  };
  std::vector<double> mcp, route;
  int failed = 0;
  for (auto _ : state) {
    auto t0 = steady::now();
    auto a = on.Call("edit", arguments);
    mcp.push_back(msSince(t0));
    state.PauseTiming();
    failed += callFailed(a);
    cutBack();
    state.ResumeTiming();

    t0 = steady::now();
    auto b = on.app->Do("POST", opTarget, opBody);
    route.push_back(msSince(t0));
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
}

BENCHMARK(BM_EditOverMcpAgainstTheOpRoute)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

const char* const kWhats[] = {"project", "timeline", "clips"};

// Arguments: the timeline's clips, and what inspect reads (kWhats).
void BM_InspectOverMcpAgainstTheToolRoute(benchmark::State& state) {
  const char* what = kWhats[state.range(1)];
  Served on(static_cast<int>(state.range(0)));
  const json arguments = {{"what", what}, {"timeline", on.tl}};
  const std::string routeBody = arguments.dump();
  const std::string routeTarget = "/api/tools/inspect?project=" + on.pid;
  state.SetLabel(what);

  std::vector<double> mcp, route;
  std::size_t mcpBytes = 0, routeBytes = 0;
  int failed = 0;
  // Pairs in turn: which goes first alternates, so neither always meets
  // the warmer caches.
  bool mcpFirst = true;
  for (auto _ : state) {
    for (int half = 0; half < 2; ++half) {
      if ((half == 0) == mcpFirst) {
        auto t0 = steady::now();
        auto a = on.Call("inspect", arguments);
        mcp.push_back(msSince(t0));
        failed += callFailed(a);
        mcpBytes = a.body.size();
      } else {
        auto t0 = steady::now();
        auto b = on.app->Do("POST", routeTarget, routeBody);
        route.push_back(msSince(t0));
        failed += b.status != 200 || b.body.find("\"status\":\"ok\"") == std::string::npos;
        routeBytes = b.body.size();
      }
    }
    mcpFirst = !mcpFirst;
  }
  const double ours = at(mcp, 0.5), floor = at(route, 0.5);
  state.counters["mcp_p50_ms"] = ours;
  state.counters["route_p50_ms"] = floor;
  state.counters["added_ms"] = ours - floor;
  state.counters["ratio"] = floor > 0 ? ours / floor : 0;
  state.counters["mcp_bytes"] = static_cast<double>(mcpBytes);
  state.counters["route_bytes"] = static_cast<double>(routeBytes);
  state.counters["failed"] = failed;
}

BENCHMARK(BM_InspectOverMcpAgainstTheToolRoute)
    ->ArgsProduct({{200, 2000}, {0, 1, 2}})
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
