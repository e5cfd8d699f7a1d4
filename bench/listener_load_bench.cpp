// The listener under 1,000 slow sockets for 20 s: a third send nothing, a
// third trickle a request head a byte at a time, and a third send a head
// without the token that declares an 8 MiB body and trickle that; any the
// listener closes is opened again at once. Beside them 8 editors open a
// connection for each request, as the page's edits do, each turn by turn
// to that listener and to its floor, a second one no slow socket reaches.
// It reports the editors' latency (p50, p99) on both and the ratio of the
// p99s, how many of their requests were refused 503 or failed, and the
// process's resident memory before and at the end.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/server/http/listener.h"
#include "internal/server/http/reply.h"
#include "internal/testdir/loopback.h"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;
using namespace tulvo::server;

constexpr int kSlow = 1000;
constexpr int kEditors = 8;
constexpr auto kRun = 20s;

double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// What a slow socket of each kind sends when it opens, and then a byte of
// at each tick.
std::string opening(int kind) {
  if (kind == 2)
    return "POST /api/edit HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/json\r\nContent-Length: 8388608\r\n\r\n";
  return {};
}

// One request on a connection of its own: the status, 0 when it failed.
int request(uint16_t port) {
  int fd = tulvo::testdir::Dial(port);
  if (fd < 0) return 0;
  const std::string req =
      "GET /api/app HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer t\r\n"
      "Connection: close\r\n\r\n";
  (void)!::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, std::size_t(n));
  ::close(fd);
  return got.size() > 12 && got.starts_with("HTTP/1.1 ") ? std::stoi(got.substr(9, 3)) : 0;
}

void BM_ListenerUnderSlowSockets(benchmark::State& state) {
  auto listen = [] {
    return Listener::Listen("127.0.0.1:0", Service(
                                               [](Response& res, Request& req) {
                                                 if (req.Header("Authorization") == "Bearer t")
                                                   return true;
                                                 Plain(res, 401, "no token");
                                                 return false;
                                               },
                                               [](Response& res, Request&) {
                                                 WriteJSON(res, nlohmann::json{{"ok", true}});
                                               }));
  };
  for (auto _ : state) {
    // The floor: a listener of its own that no slow socket reaches.
    auto listener = listen(), quiet = listen();
    if (!listener || !quiet) {
      state.SkipWithError((listener ? quiet : listener).error().message().c_str());
      return;
    }
    const uint16_t port = (*listener)->Port(), quietPort = (*quiet)->Port();
    const double before = residentMiB();
    std::atomic<bool> stop = false;

    std::thread slow([&] {
      struct Sock {
        int fd = -1, kind = 0;
      };
      std::vector<Sock> socks(kSlow);
      auto open = [&](Sock& s) {
        s.fd = tulvo::testdir::Dial(port);
        if (s.fd >= 0) {
          const std::string first = opening(s.kind);
          (void)!::send(s.fd, first.data(), first.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      };
      for (int i = 0; i < kSlow; ++i) {
        socks[i].kind = i % 3;
        open(socks[i]);
      }
      const std::string head = "GET /api/app HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      for (std::size_t tick = 0; !stop; ++tick) {
        for (auto& s : socks) {
          char junk[512];
          ssize_t n = s.fd < 0 ? 0 : ::recv(s.fd, junk, sizeof junk, MSG_DONTWAIT);
          if (s.fd < 0 || n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            if (s.fd >= 0) ::close(s.fd);
            open(s);
            continue;
          }
          if (s.kind == 0) continue;
          const char byte = s.kind == 1 ? head[tick % head.size()] : ' ';
          (void)!::send(s.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        std::this_thread::sleep_for(200ms);
      }
      for (auto& s : socks)
        if (s.fd >= 0) ::close(s.fd);
    });

    std::mutex mu;
    std::vector<double> latencies, quietLatencies;
    int refused = 0, failed = 0;
    std::vector<std::thread> editors;
    const auto until = steady::now() + kRun;
    for (int i = 0; i < kEditors; ++i)
      editors.emplace_back([&] {
        // A request to the loaded listener, then one to the quiet one.
        for (bool loaded = true; steady::now() < until; loaded = !loaded) {
          const auto t0 = steady::now();
          const int status = request(loaded ? port : quietPort);
          const double ms = std::chrono::duration<double, std::milli>(steady::now() - t0).count();
          std::lock_guard lock(mu);
          (loaded ? latencies : quietLatencies).push_back(ms);
          if (status == 503) ++refused;
          if (status != 200 && status != 503) ++failed;
          std::this_thread::sleep_for(50ms);
        }
      });
    for (auto& t : editors) t.join();
    const double after = residentMiB();
    stop = true;
    slow.join();

    auto at = [](std::vector<double>& ms, double q) {
      std::sort(ms.begin(), ms.end());
      return ms.empty() ? 0.0 : ms[std::size_t(q * double(ms.size() - 1))];
    };
    state.counters["requests"] = double(latencies.size());
    state.counters["p50_ms"] = at(latencies, 0.50);
    state.counters["p99_ms"] = at(latencies, 0.99);
    state.counters["quiet_p50_ms"] = at(quietLatencies, 0.50);
    state.counters["quiet_p99_ms"] = at(quietLatencies, 0.99);
    state.counters["p99_ratio"] = at(latencies, 0.99) / at(quietLatencies, 0.99);
    state.counters["refused_503"] = refused;
    state.counters["failed"] = failed;
    state.counters["rss_before_mib"] = before;
    state.counters["rss_after_mib"] = after;
  }
}
BENCHMARK(BM_ListenerUnderSlowSockets)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
