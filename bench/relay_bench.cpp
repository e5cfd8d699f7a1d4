// The model relay's cost on a streamed answer: time to the first byte and
// throughput of a 10 MB event stream through the relay, against the same
// stand-in of the cloud called directly, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "internal/server/model/fake_account_test.h"
#include "internal/server/model/relay.h"
#include "internal/testdir/stand_in.h"
#include "internal/testdir/testdir.h"
#include "internal/webclient/webclient.h"

namespace {

using namespace tulvo;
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
};

timing fetch(const std::string& url, const webclient::Headers& headers) {
  timing t;
  std::size_t got = 0;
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
  if (!a || a->status != 200 || got < kAnswer) t.whole = -1;
  return t;
}

void BM_RelayAgainstDirect(benchmark::State& state) {
  const std::string line = eventLine();
  std::string body;
  while (body.size() < kAnswer) body += line;
  testdir::StandIn cloud([&](const testdir::StandIn::Asked&, const testdir::StandIn::Send& send) {
    if (!send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n"))
      return;
    for (std::size_t at = 0; at < body.size(); at += kWrite)
      if (!send(std::string_view(body).substr(at, kWrite))) return;
  });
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

  timing direct, relayed;
  int n = 0;
  for (auto _ : state) {
    timing d = fetch(cloud.URL() + "/api/model/v1/messages", {});
    timing r = fetch(base + "/v1/messages", {{"Authorization", "Bearer " + secret}});
    if (d.whole < 0 || r.whole < 0) {
      state.SkipWithError("an answer did not arrive whole");
      return;
    }
    direct.firstByte += d.firstByte;
    direct.whole += d.whole;
    relayed.firstByte += r.firstByte;
    relayed.whole += r.whole;
    ++n;
  }
  const double mb = double(body.size()) / 1e6;
  state.counters["direct_first_byte_ms"] = direct.firstByte / n * 1e3;
  state.counters["relay_first_byte_ms"] = relayed.firstByte / n * 1e3;
  state.counters["added_first_byte_ms"] = (relayed.firstByte - direct.firstByte) / n * 1e3;
  state.counters["direct_MBps"] = mb * n / direct.whole;
  state.counters["relay_MBps"] = mb * n / relayed.whole;
  state.counters["throughput_ratio"] = direct.whole / relayed.whole;
}
BENCHMARK(BM_RelayAgainstDirect)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
