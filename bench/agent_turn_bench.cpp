// Agent turns against the release backend, with the scripted ACP test agent
// answering at once. Per turn: POST /api/agent/runs to the run's done event
// on the event stream, against the ACP SDK's own client making the same
// exchange with the same agent plus the two thread-file writes a turn makes
// (acp_peer.mjs), the two taking turns a block of turns at a time. Per
// update: 100,000 text chunks of one turn through the backend's reader,
// against decoding the same lines alone, in turns; with the run events the
// page was sent for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/backend_run.h"
#include "bench/bench_project.h"
#include "bench/floor_pairs.h"
#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/harness_spec.h"

namespace {

using steady = std::chrono::steady_clock;
namespace bench = tulvo::bench;
using tulvo::bench::BackendRun;
using tulvo::bench::Client;
using json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kAgentDir = TULVO_SOURCE_DIR "/internal/server/agent/acp/testagent";

double ms(steady::time_point since) {
  return std::chrono::duration<double, std::milli>(steady::now() - since).count();
}

double at(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
}

// The event stream, read one event at a time.
class Events {
 public:
  Events(uint16_t port, const std::string& token) : fd_(tulvo::testdir::Dial(port)) {
    std::string req = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                      token + "\r\n\r\n";
    if (fd_ < 0 || ::write(fd_, req.data(), req.size()) != static_cast<ssize_t>(req.size()))
      throw std::runtime_error("no event stream");
    while (buf_.find(": hello") == std::string::npos) fill();
  }
  ~Events() { ::close(fd_); }

  // Reads run events until the run with that id is done; counts its events.
  int untilDone(const std::string& run) {
    int events = 0;
    for (;;) {
      std::size_t end;
      while ((end = buf_.find("\n\n")) == std::string::npos) fill();
      std::string event = buf_.substr(0, end);
      buf_.erase(0, end + 2);
      if (event.rfind("data: {\"type\":\"run\"", 0) != 0) continue;
      json j = json::parse(event.substr(6));
      if (j["run"]["id"] != run) continue;
      ++events;
      const std::string status = j["run"]["status"];
      if (status == "done") return events;
      if (status != "running") throw std::runtime_error("the run ended " + status);
    }
  }

 private:
  void fill() {
    char chunk[65536];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n <= 0) throw std::runtime_error("the event stream ended");
    buf_.append(chunk, n);
  }
  int fd_;
  std::string buf_;
};

// The backend with a project open and "bench" a custom agent running the
// test agent on the script.
struct Served {
  BackendRun backend{TULVO_BACKEND};
  Client c{backend.port, backend.token};
  std::string in, folder;

  explicit Served(const json& script) {
    folder = backend.data / "bench-project";
    auto e = tulvo::engine::Engine::Open(tulvo::engine::bench::benchProject(), {}, folder);
    if (!e || !(*e)->SaveProject()) throw std::runtime_error("no bench project");
    (*e)->Close();
    const std::string scriptPath = backend.data / "script.json";
    std::ofstream(scriptPath) << script.dump();
    tulvo::runs::AgentsFile f;
    f.agents.push_back(
        {.id = "bench",
         .name = "Bench",
         .command = "node",
         .args = {kAgentDir + "/agent.mjs", scriptPath, backend.data / "record.jsonl"}});
    if (!tulvo::runs::WriteAgentsFile(backend.data.path, f))
      throw std::runtime_error("no agents file");
    in = tulvo::bench::OpenProject(c, folder);
  }

  // Starts a turn; its run id.
  std::string start(const std::string& prompt, const std::string& thread) {
    json body{{"prompt", prompt}, {"agent", "bench"}};
    if (!thread.empty()) body["thread"] = thread;
    auto a = c.Do("POST", "/api/agent/runs" + in, body.dump());
    if (a.status != 200) throw std::runtime_error("start: " + a.body);
    return json::parse(a.body)["id"];
  }
};

json promptsOf(int turns, const json& steps) {
  json prompts = json::array();
  for (int i = 0; i < turns; ++i) prompts.push_back(steps);
  return json{{"prompts", prompts}};
}

// The peer's per-turn milliseconds, from its one line of output.
std::vector<double> peerTurns(const std::string& folder, int turns) {
  fs::create_directories(folder);
  const std::string script = folder + "/script.json";
  std::ofstream(script) << promptsOf(turns, json::array({{{"text", "done"}}})).dump();
  const std::string cmd = "node " TULVO_SOURCE_DIR "/bench/acp_peer.mjs " + kAgentDir + " " +
                          kAgentDir + "/agent.mjs " + script + " " + folder + "/record.jsonl " +
                          folder + " " + std::to_string(turns);
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("no peer");
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (::pclose(p) != 0) throw std::runtime_error("the peer failed: " + out);
  return json::parse(out).get<std::vector<double>>();
}

constexpr int kTurns = 300;
constexpr int kWarm = 20;    // turns left out of both sides: the program's start, the first writes
constexpr int kBlocks = 10;  // the two sides take turns a block of turns at a time

void BM_TurnAgainstTheSDKClient(benchmark::State& state) {
  for (auto _ : state) {
    Served s(promptsOf(kTurns, json::array({{{"text", "done"}}})));
    Events events(s.backend.port, s.backend.token);
    std::vector<double> backend, peer;
    std::string thread;
    const int block = kTurns / kBlocks;
    for (int b = 0; b < kBlocks; ++b) {
      for (int i = b * block; i < (b + 1) * block; ++i) {
        auto t0 = steady::now();
        std::string run = s.start("turn " + std::to_string(i), thread);
        events.untilDone(run);
        if (i >= kWarm) backend.push_back(ms(t0));
        if (thread.empty()) thread = run;
      }
      // Each peer starts afresh: its first turns are left out as the backend's are.
      std::vector<double> some =
          peerTurns(s.backend.data / ("peer" + std::to_string(b)), kWarm + block);
      peer.insert(peer.end(), some.begin() + kWarm, some.end());
    }
    state.counters["backend_p50_ms"] = at(backend, 0.5);
    state.counters["backend_p99_ms"] = at(backend, 0.99);
    state.counters["peer_p50_ms"] = at(peer, 0.5);
    state.counters["peer_p99_ms"] = at(peer, 0.99);
    state.counters["ratio_p50"] = at(backend, 0.5) / at(peer, 0.5);
  }
}

constexpr int kChunks = 100'000;

void BM_UpdatesAgainstDecodingAlone(benchmark::State& state) {
  // The chunks as an agent writes them, sent by the test agent in one
  // write so the agent's own pace is not what is measured.
  std::vector<std::string> lines;
  std::string flood;
  for (int i = 0; i < kChunks; ++i) {
    json update{{"sessionUpdate", "agent_message_chunk"},
                {"content", {{"type", "text"}, {"text", "word" + std::to_string(i) + " "}}}};
    lines.push_back(json{{"jsonrpc", "2.0"},
                         {"method", "session/update"},
                         {"params", {{"sessionId", "s1"}, {"update", update}}}}
                        .dump());
    flood += (i ? "\n" : "") + lines.back();
  }
  int sent = 0;
  auto through = [&] {
    // A warm turn first, so the program's start is not counted; the flood
    // continues its thread, in the same session.
    json prompts =
        json::array({json::array({{{"text", "warm"}}}), json::array({{{"raw", flood}}})});
    Served s(json{{"prompts", prompts}});
    Events events(s.backend.port, s.backend.token);
    const std::string warm = s.start("warm", "");
    events.untilDone(warm);
    auto t0 = steady::now();
    sent = events.untilDone(s.start("flood", warm));
    return ms(t0);
  };
  auto decode = [&] {
    auto d0 = steady::now();
    std::size_t kept = 0;
    for (const auto& l : lines) kept += json::parse(l)["params"]["update"].size();
    benchmark::DoNotOptimize(kept);
    return ms(d0);
  };
  bench::Paired p;
  for (auto _ : state) p = bench::interleaved(bench::kPairs, through, decode);
  bench::report(state, p, "backend_ms", "decode_ms");
  // The turn's first and last events are its start and end; the rest
  // carry the updates.
  state.counters["events"] = sent;
  state.counters["update_events_per_s"] = (sent - 2) / (p.ours.value / 1000);
}

BENCHMARK(BM_TurnAgainstTheSDKClient)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdatesAgainstDecodingAlone)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
