// A load run against the release backend: 50 event-stream readers while
// 200 apply requests a second land on one timeline for 30 s. It reports the
// requests served per second, the apply latency (p50, p99), and the events
// lost by readers that kept up (those that fell behind get a resync),
// against the commit floor: the timeline file written, synced and renamed
// alone, in the same run on the same disk, half before the load and half
// after. The same run without readers
// shows what the request path costs by itself.
#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/backend_run.h"
#include "bench/floor_pairs.h"
#include "internal/jsonform/writer.h"
#include "internal/safefile/write.h"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;
using tulvo::bench::BackendRun;
using tulvo::bench::Client;

constexpr int kReaders = 50;
constexpr int kSenders = 4;
constexpr int kPerSecond = 200;
constexpr auto kRun = 30s;
constexpr int kFloorCommits = 200;

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

// One event-stream reader; counts what it was sent.
struct Reader {
  int fd = -1;
  std::string got;
  std::thread t;

  Reader(uint16_t port, const std::string& token, const std::string& query,
         std::atomic<bool>& stop) {
    fd = tulvo::testdir::Dial(port);
    std::string req = "GET /api/events" + query +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    (void)!::write(fd, req.data(), req.size());
    timeval tv{0, 200'000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    t = std::thread([this, &stop] {
      char buf[65536];
      while (!stop) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
          got.append(buf, n);
        else if (n == 0)
          break;
      }
    });
  }
  ~Reader() {
    if (t.joinable()) t.join();
    ::close(fd);
  }
  bool Hello() const { return got.find(": hello") != std::string::npos; }
};

// The milliseconds of n commits' floor in dir: the timeline file written,
// synced and renamed into place, the bytes a commit must make durable.
std::vector<double> commitFloor(const std::filesystem::path& dir, const std::string& compact,
                                int n) {
  const std::string laid = tulvo::jsonform::layOut(compact);
  if (!tulvo::safefile::MakeDirs((dir / "timelines").string(), 0755)) std::abort();
  std::vector<double> floors;
  for (int i = 0; i < n; ++i) {
    auto t0 = steady::now();
    if (!tulvo::safefile::Write((dir / "timelines/tl.json").string(), laid, 0644)) std::abort();
    floors.push_back(std::chrono::duration<double, std::milli>(steady::now() - t0).count());
  }
  return floors;
}

void BM_EventsUnderLoad(benchmark::State& state) {
  for (auto _ : state) {
    BackendRun backend(TULVO_BACKEND);
    Client setup(backend.port, backend.token);
    auto made = nlohmann::json::parse(setup.Do("POST", "/api/projects", R"({"name":"Load"})").body);
    const std::string in = "?project=" + made["id"].get<std::string>();
    auto listed = nlohmann::json::parse(setup.Do("GET", "/api/timelines" + in).body);
    const std::string timeline = listed["timelines"][0]["id"];
    const std::string apply = "/api/timelines/" + timeline + "/apply" + in;
    // One marker whose note every request changes, so the timeline keeps
    // its size however long the run.
    setup.Do("POST", apply, R"({"ops":[{"op":"marker","at":1,"name":"cue"}]})");
    auto tl = nlohmann::json::parse(setup.Do("GET", "/api/timelines/" + timeline + in).body);
    const std::string marker = tl["timeline"]["markers"][0]["id"];
    // Half the floor's commits before the load and half after, on the same disk.
    const std::string compact = tl["timeline"].dump();
    std::vector<double> floors = commitFloor(backend.data / "floor", compact, kFloorCommits / 2);

    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Reader>> readers;
    for (int64_t i = 0; i < state.range(0); ++i)
      readers.push_back(std::make_unique<Reader>(backend.port, backend.token, in, stop));
    for (auto deadline = steady::now() + 10s; steady::now() < deadline;) {
      if (std::all_of(readers.begin(), readers.end(), [](auto& r) { return r->Hello(); })) break;
      std::this_thread::sleep_for(10ms);
    }

    std::mutex mu;
    std::vector<double> latencies;
    std::atomic<int64_t> ok{0}, failed{0};
    const auto start = steady::now();
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
      senders.emplace_back([&, s] {
        Client c(backend.port, backend.token);
        const auto every = std::chrono::microseconds(1'000'000 * kSenders / kPerSecond);
        auto next = start + every * s / kSenders;
        std::vector<double> mine;
        for (int64_t i = 0; steady::now() - start < kRun; ++i) {
          std::this_thread::sleep_until(next);
          next += every;
          std::string body = R"({"ops":[{"op":"marker_set","marker":")" + marker + R"(","note":")" +
                             std::to_string(s) + "-" + std::to_string(i) + R"("}]})";
          auto t0 = steady::now();
          auto a = c.Do("POST", apply, body);
          mine.push_back(std::chrono::duration<double, std::milli>(steady::now() - t0).count());
          (a.status == 200 && a.body.find("\"status\":\"ok\"") != std::string::npos ? ok
                                                                                    : failed)++;
        }
        std::lock_guard lock(mu);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    for (auto& t : senders) t.join();
    const double seconds = std::chrono::duration<double>(steady::now() - start).count();
    std::this_thread::sleep_for(2s);  // the streams drain
    stop = true;

    int64_t lost = 0, resynced = 0;
    for (auto& r : readers) {
      r->t.join();
      auto events = static_cast<int64_t>(count(r->got, "data: {\"type\":\"timeline\""));
      if (r->got.find("\"type\":\"resync\"") != std::string::npos)
        ++resynced;
      else
        lost += std::max<int64_t>(0, ok - events);
    }
    const std::vector<double> after =
        commitFloor(backend.data / "floor", compact, kFloorCommits / 2);
    floors.insert(floors.end(), after.begin(), after.end());
    std::sort(floors.begin(), floors.end());
    const double floor = tulvo::bench::median(floors);

    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
      return latencies.empty() ? 0.0
                               : latencies[static_cast<std::size_t>(q * (latencies.size() - 1))];
    };
    state.counters["requests_per_s"] = static_cast<double>(ok + failed) / seconds;
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["commit_floor_ms"] = floor;
    // The disk's own tail, beside the median the ratio is taken against.
    state.counters["commit_floor_p99_ms"] = floors[floors.size() * 99 / 100];
    state.counters["p99_over_floor"] = at(0.99) / floor;
    state.counters["events_lost"] = static_cast<double>(lost);
    state.counters["resynced_readers"] = static_cast<double>(resynced);
  }
}
BENCHMARK(BM_EventsUnderLoad)
    ->Arg(kReaders)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
