// The release backend's memory under sustained edits: four timelines of one
// project, each edit adding one marker over POST /api/timelines/{id}/edit
// from a sender per timeline, while one event-stream reader never reads.
// Each timeline takes edits well past its undo list's and step log's
// lengths, so what an edit keeps shows as memory that goes on rising. The
// backend's resident memory is read at the start (the project made), the
// middle and the end; the ratio end/middle is near 1 when what the edits
// keep is bounded by what the history holds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/backend_run.h"
#include "bench/peak_memory.h"

namespace {

using tulvo::bench::BackendRun;
using tulvo::bench::Client;
using json = nlohmann::json;

constexpr int kTimelines = 4;
constexpr int kEditsEach = 3000;  // a timeline's edits, half before the middle

// The child's resident set in MiB, from the kernel's own count.
double residentMiB(pid_t pid) { return tulvo::bench::residentKiB(std::to_string(pid)) / 1024.0; }

void BM_MemoryUnderEdits(benchmark::State& state) {
  for (auto _ : state) {
    BackendRun backend(TULVO_BACKEND);
    Client setup(backend.port, backend.token);
    auto made = json::parse(setup.Do("POST", "/api/projects", R"({"name":"Edits"})").body);
    const std::string in = "?project=" + made["id"].get<std::string>();
    for (int i = 1; i < kTimelines; ++i)
      if (setup.Do("POST", "/api/timelines" + in, json{{"name", "T" + std::to_string(i)}}.dump())
              .status != 200)
        throw std::runtime_error("no timeline made");
    std::vector<std::string> timelines;
    const json listed = json::parse(setup.Do("GET", "/api/timelines" + in).body);
    for (const auto& t : listed["timelines"]) timelines.push_back(t["id"]);
    if (timelines.size() != kTimelines) throw std::runtime_error("timelines not listed");

    // A reader that asks for the events and never reads them.
    const int stalled = tulvo::testdir::Dial(backend.port);
    const std::string ask = "GET /api/events" + in +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                            backend.token + "\r\n\r\n";
    (void)!::write(stalled, ask.data(), ask.size());

    int failed = 0;
    // Each sender adds markers to its timeline, from edit `from` to `to`.
    auto round = [&](int from, int to) {
      std::vector<std::thread> senders;
      std::vector<int> lost(kTimelines, 0);
      for (int k = 0; k < kTimelines; ++k)
        senders.emplace_back([&, k] {
          Client c(backend.port, backend.token);
          const std::string edit = "/api/timelines/" + timelines[k] + "/edit" + in;
          for (int i = from; i < to; ++i) {
            const json body{
                {"ops", {{{"op", "timeline.marker_add"}, {"at", i + 1}, {"name", "cue"}}}}};
            auto a = c.Do("POST", edit, body.dump());
            if (a.status != 200 || a.body.find("\"status\":\"ok\"") == std::string::npos) ++lost[k];
          }
        });
      for (auto& t : senders) t.join();
      for (int n : lost) failed += n;
    };
    const double start = residentMiB(backend.pid);
    round(0, kEditsEach / 2);
    const double middle = residentMiB(backend.pid);
    round(kEditsEach / 2, kEditsEach);
    const double end = residentMiB(backend.pid);
    ::close(stalled);

    std::printf(
        "memory under %d edits: start %.1f MiB, middle %.1f MiB, end %.1f MiB, "
        "end/middle %.2f\n",
        kTimelines * kEditsEach, start, middle, end, end / middle);
    state.counters["edits"] = kTimelines * kEditsEach;
    state.counters["start_mib"] = start;
    state.counters["middle_mib"] = middle;
    state.counters["end_mib"] = end;
    state.counters["end_over_middle"] = end / middle;
    state.counters["failed"] = failed;
  }
}
BENCHMARK(BM_MemoryUnderEdits)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
