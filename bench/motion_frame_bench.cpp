// Microseconds for a drawn frame of a 1080p motion clip through
// GET /api/motion/frame of the built backend on loopback (a keep-alive
// connection), against its floor: reading the same PNG file in the same
// run. ratio is the route's time over the read's; request_us, the time of
// the server's smallest answer (GET /api/motion/browser), shows what HTTP
// alone takes of it, and ratio_request_read is the route's time over the
// two together.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/backend_run.h"
#include "bench/bench_ffmpeg.h"
#include "internal/motion/making.h"
#include "internal/safefile/read.h"
#include "internal/textfmt/base64.h"

namespace {

using namespace tulvo;
namespace fs = std::filesystem;

constexpr int kAsks = 400;

std::string base64url(const std::string& bytes) {
  std::string s = textfmt::Base64(bytes);
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  s.erase(s.find_last_not_of('=') + 1);
  return s;
}

struct Served {
  bench::BackendRun run{[] {
    ::setenv("TULVO_MOTION_CHROME", "/usr/bin/chromium", 1);
    return TULVO_BACKEND;
  }()};
  bench::Client client{run.port, run.token};
  std::string target, png;

  Served() {
    auto made = client.Do("POST", "/api/projects", R"({"name":"Frames"})");
    if (made.status != 200) throw std::runtime_error("no project: " + made.body);
    const auto project = nlohmann::json::parse(made.body);
    const std::string id = project["id"], dir = project["path"];
    auto name = motion::Create(dir, "lower third", "lower-third", "");
    if (!name) throw std::runtime_error(name.error().message());
    auto list = client.Do("GET", "/api/timelines?project=" + id);
    const std::string tl = nlohmann::json::parse(list.body)["timelines"][0]["id"];
    // The frame route draws no more frames than the composition's clip has.
    const nlohmann::json lay = {
        {"ops", {{{"op", "motion_clip"}, {"motion", {{"name", *name}}}, {"at", 0}, {"len", 125}}}}};
    auto laid = client.Do("POST", "/api/timelines/" + tl + "/apply?project=" + id, lay.dump());
    if (laid.status != 200 || nlohmann::json::parse(laid.body).value("status", "") != "ok")
      throw std::runtime_error("no clip: " + laid.body);
    const std::string m = nlohmann::json{{"motion", {{"name", *name}}}, {"len", 125}}.dump();
    target = "/api/motion/frame?project=" + id + "&tl=" + tl + "&m=" + base64url(m) + "&f=10";
    // The first asking draws the clip; its notes are written once the whole clip is.
    auto first = client.Do("GET", target);
    if (first.status != 200) throw std::runtime_error("no frame: " + first.body);
    for (const auto& e : fs::recursive_directory_iterator(fs::path(dir) / "cache" / "motion"))
      if (e.path().filename() == "000010.png") png = e.path();
    if (png.empty()) throw std::runtime_error("the drawn frame is not in the cache");
    const fs::path notes = fs::path(png).parent_path() / "render.json";
    for (int i = 0; i < 1200 && !fs::exists(notes); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!fs::exists(notes)) throw std::runtime_error("the clip was not drawn within 2 minutes");
  }
};

Served& served() {
  static Served s;
  return s;
}

void BM_MotionFrame(benchmark::State& state) {
  Served& s = served();
  std::vector<double> routed, read, asked;
  size_t bytes = 0;
  for (auto _ : state) {
    auto start = bench::Clock::now();
    for (int i = 0; i < kAsks; ++i) {
      auto got = safefile::Read(s.png, std::size_t{64} << 20);
      if (!got) throw std::runtime_error(got.error().message());
      bytes = got->size();
    }
    read.push_back(bench::secondsSince(start) / kAsks);
    start = bench::Clock::now();
    for (int i = 0; i < kAsks; ++i) {
      auto got = s.client.Do("GET", s.target);
      if (got.status != 200 || got.body.size() != bytes)
        throw std::runtime_error("frame " + std::to_string(got.status));
    }
    routed.push_back(bench::secondsSince(start) / kAsks);
    start = bench::Clock::now();
    for (int i = 0; i < kAsks; ++i)
      if (s.client.Do("GET", "/api/motion/browser").status != 200)
        throw std::runtime_error("no browser state");
    asked.push_back(bench::secondsSince(start) / kAsks);
  }
  // Medians of the runs, each of kAsks of one kind after the others.
  const double route = bench::median(routed), file = bench::median(read);
  state.counters["route_us"] = route * 1e6;
  state.counters["read_us"] = file * 1e6;
  state.counters["ratio"] = route / file;
  // The floor of any answer of this server: its smallest route.
  const double request = bench::median(asked);
  state.counters["request_us"] = request * 1e6;
  // The route against what serving the file cannot go without: the
  // smallest answer and the read.
  state.counters["ratio_request_read"] = route / (request + file);
  state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_MotionFrame)->Iterations(bench::kPairs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
