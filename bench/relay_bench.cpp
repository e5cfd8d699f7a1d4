// The model relay's cost on a streamed answer: time to the first byte and
// throughput of a 10 MB event stream through the relay, against the same
// stand-in of the cloud called directly, in interleaved pairs.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "internal/server/model/fake_account_test.h"
#include "internal/server/model/relay.h"
#include "internal/testdir/stand_in.h"
#include "internal/testdir/testdir.h"
#include "internal/webclient/webclient.h"
#include "bench/bench_ffmpeg.h"
#include "bench/floor_pairs.h"

namespace {

using namespace tulvo;
using bench::cpuSeconds;
using steady = std::chrono::steady_clock;

constexpr std::size_t kAnswer = 10'000'000;
constexpr std::size_t kWrite = 16 << 10;

// One event of text deltas, a line of about 1 KiB.
std::string eventLine() {
  std::string line = R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":")";
  line.append(1000, 'a');
  line += "\"}}\n\n";
  return line;
}

struct timing {
  double firstByte = 0;  // seconds
  double whole = 0;
  double cpu = 0;  // processor seconds of this process: stand-in, relay and reader
};

timing fetch(const std::string& url, const webclient::Headers& headers) {
  timing t;
  std::size_t got = 0;
  const double cpu0 = cpuSeconds(RUSAGE_SELF);
  const auto start = steady::now();
  webclient::Request req{.method = "POST",
                         .url = url,
                         .headers = headers,
                         .body = R"({"model":"tulvox","stream":true})",
                         .limit = std::chrono::seconds(60),
                         .proxy = "none",
                         .OnBody = [&](std::string_view chunk) {
                           if (got == 0)
                             t.firstByte = std::chrono::duration<double>(steady::now() - start).count();
                           got += chunk.size();
                           return true;
                         }};
  auto a = webclient::Do(req);
  t.whole = std::chrono::duration<double>(steady::now() - start).count();
  t.cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
  if (!a || a->status != 200 || got < kAnswer) t.whole = -1;
  return t;
}

using tulvo::bench::median;

// The cloud is another machine: the stand-in's threads (made while the mask
// holds, so they inherit it) get a third of this process's processors, the
// asker and the relay the rest. A stand-in thread that shared the asker's
// processor would spare the direct side its wake-ups across processors and
// its bytes' trip between caches, and make it half again as fast in the
// runs where the scheduler happened to put them together.
class cloudApart {
 public:
  cloudApart() {
    ::pthread_getaffinity_np(::pthread_self(), sizeof was_, &was_);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &was_)) cpus.push_back(c);
    if (cpus.size() < 2) return;
    const std::size_t cloud = std::max<std::size_t>(1, cpus.size() / 3);
    CPU_ZERO(&cloud_);
    CPU_ZERO(&rest_);
    for (std::size_t i = 0; i < cpus.size(); ++i)
      CPU_SET(cpus[i], i < cpus.size() - cloud ? &rest_ : &cloud_);
    split_ = true;
    ::pthread_setaffinity_np(::pthread_self(), sizeof cloud_, &cloud_);
  }
  ~cloudApart() { ::pthread_setaffinity_np(::pthread_self(), sizeof was_, &was_); }
  cloudApart(const cloudApart&) = delete;
  cloudApart& operator=(const cloudApart&) = delete;
  // Once the stand-in was made: this thread and those it makes go to the rest.
  void Rest() {
    if (split_) ::pthread_setaffinity_np(::pthread_self(), sizeof rest_, &rest_);
  }
  int CloudCPUs() const { return split_ ? CPU_COUNT(&cloud_) : 0; }
  int RestCPUs() const { return split_ ? CPU_COUNT(&rest_) : CPU_COUNT(&was_); }

 private:
  cpu_set_t was_{}, cloud_{}, rest_{};
  bool split_ = false;
};

void BM_RelayAgainstDirect(benchmark::State& state) {
  const std::string line = eventLine();
  std::string body;
  while (body.size() < kAnswer) body += line;
  // The cloud keeps its connections, as a real service does: the relay's
  // requests reuse one, the direct ones each bring their own.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n";
  cloudApart apart;
  testdir::StandIn cloud(testdir::StandIn::Keeping{
      [&](const testdir::StandIn::Asked&, const testdir::StandIn::Send& send) {
        if (!send(head)) return false;
        for (std::size_t at = 0; at < body.size(); at += kWrite)
          if (!send(std::string_view(body).substr(at, kWrite))) return false;
        return true;
      }});
  apart.Rest();
  testdir::TempDir tmp("relay-bench");
  server::Host h;
  h.App = tmp.path;
  h.Node = "node";
  auto acct = std::make_shared<model::testing::FakeAccount>();
  acct->cloud = cloud.URL();
  h.Acct = acct;
  model::ModelRelay relay(h);
  auto started = relay.Ensure();
  if (!started) {
    state.SkipWithError(started.error().message().c_str());
    return;
  }
  const auto [base, secret] = *started;

  // Pairs, each the stand-in called directly and then through the relay.
  std::vector<double> direct, relayed, directFirst, relayFirst, directFlow, relayFlow, directCPU,
      relayCPU;
  for (auto _ : state) {
    timing d = fetch(cloud.URL() + "/api/model/v1/messages", {});
    timing r = fetch(base + "/v1/messages", {{"Authorization", "Bearer " + secret}});
    if (d.whole < 0 || r.whole < 0) {
      state.SkipWithError("an answer did not arrive whole");
      return;
    }
    direct.push_back(d.whole);
    relayed.push_back(r.whole);
    directFirst.push_back(d.firstByte * 1e3);
    relayFirst.push_back(r.firstByte * 1e3);
    directFlow.push_back(d.whole - d.firstByte);
    relayFlow.push_back(r.whole - r.firstByte);
    directCPU.push_back(d.cpu);
    relayCPU.push_back(r.cpu);
  }
  const double mb = double(body.size()) / 1e6;
  const double ratio = median(direct) / median(relayed);
  state.counters["direct_MBps"] = mb / median(direct);
  state.counters["relay_MBps"] = mb / median(relayed);
  state.counters["throughput_ratio"] = ratio;
  state.counters["added_first_byte_ms"] = median(relayFirst) - median(directFirst);
  // The whole answer, and its flow once the first byte came (the relay's
  // extra connection and request are in the first byte).
  std::printf(
      "Model relay, %.0f MB event stream (medians of %zu pairs): relay %.0f MB/s; direct %.0f MB/s; "
      "ratio %.2f (goal 0.95 or more); after the first byte %.0f against %.0f MB/s, ratio %.2f; "
      "first byte %.2f against %.2f ms; processor s %.3f against %.3f; the cloud took %d "
      "connections for %d requests; processors: %d for the cloud, %d for the rest\n",
      mb, direct.size(), mb / median(relayed), mb / median(direct), ratio, mb / median(relayFlow),
      mb / median(directFlow), median(directFlow) / median(relayFlow), median(relayFirst),
      median(directFirst), median(relayCPU), median(directCPU), cloud.Connections(), cloud.Count(),
      apart.CloudCPUs(), apart.RestCPUs());
}
BENCHMARK(BM_RelayAgainstDirect)->Unit(benchmark::kMillisecond)->Iterations(25)->UseRealTime();

}  // namespace
