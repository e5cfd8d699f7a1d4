// The mixdown of a 10-minute timeline of eight sound tracks, each cut into
// 30 s clips of one 10-minute stereo source at its own places and gain,
// through the route's handler until the file is served; the cache is
// cleared before each run, so every run builds. Its floor is FFmpeg in the
// same run mixing the same inputs through the same filter graph into the
// same AAC file, alone, the two in turns. ratio is the mixdown's seconds
// over the floor's.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "bench/open_project.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/server/audiofx/effects.h"
#include "internal/server/audiofx/mixdown.h"
#include "internal/server/host/host.h"
#include "internal/server/jobs/sound_graph.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;
using bench::Clock;
using bench::ffmpeg;
using bench::secondsSince;

constexpr int kTracks = 8;
constexpr int64_t kClip = 750;      // 30 s at 25 fps
constexpr int64_t kFrames = 15000;  // 10 minutes

struct Project : bench::OpenProject {
  Project() : OpenProject("tulvo-mixdown-bench") {
    std::filesystem::create_directories(dir / "cache");
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=600", "-f", "lavfi",
            "-i", "sine=frequency=660:sample_rate=48000:duration=600", "-filter_complex",
            "[0:a][1:a]join=inputs=2:channel_layout=stereo", "-c:a", "aac", "-b:a", "192k",
            dir / "cache/tone.m4a"});
    engine::Project p;
    p.id = "p1";
    p.name = "Bench";
    p.fps = 25;
    p.sources = {
        {.id = "src", .name = "tone", .frames = kFrames, .fps = 25, .audio = "cache/tone.m4a"}};
    engine::Timeline t;
    t.fps = 25;
    std::vector<engine::Clip> clips;
    for (int k = 0; k < kTracks; ++k) {
      const std::string track = fmt::format("a{}", k + 1);
      t.tracks.push_back({.id = track, .kind = "audio", .gain = -double(k)});
      for (int64_t at = 0, i = 0; at < kFrames; at += kClip, ++i)
        clips.push_back({.id = fmt::format("{}-{}", track, i),
                         .track = track,
                         .src = "src",
                         .at = at,
                         .in = ((i * 7 + k * 3) % 20) * kClip / 2,
                         .len = kClip,
                         .gain = -3});
    }
    t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    open(std::move(p), std::move(t));
  }
};

// The handler's answer, built from an empty cache.
bench::Took mixdownSeconds(Project& pr) {
  std::filesystem::remove_all(pr.dir / "cache/mix");
  server::Request req;
  req.values["id"] = pr.tl->id;
  server::Response res;
  const double cpu = bench::processorSeconds();
  const auto start = Clock::now();
  audiofx::Mixdown(pr.view(), res, req);
  const bench::Took took{secondsSince(start), bench::processorSeconds() - cpu};
  if (res.result_int() != 200 || res.body().empty())
    throw std::runtime_error("the mixdown answered " + std::to_string(res.result_int()) + ": " +
                             res.body());
  return took;
}

// FFmpeg alone over the same graph into the same kind of file: the floor.
bench::Took floorSeconds(Project& pr, const std::string& out) {
  auto s = pr.view();
  auto g = jobs::SoundGraph(s, pr.eng, pr.tl, {.from = 0, .to = kFrames, .limit = true},
                            audiofx::Effects(s, pr.eng));
  if (!g) throw std::runtime_error(g.error().message());
  std::vector<std::string> args = g->inputs;
  args.insert(args.end(),
              {"-filter_complex", g->graph, "-map", "[aout]", "-c:a", "aac", "-b:a", "256k", out});
  const double cpu = bench::processorSeconds();
  const auto start = Clock::now();
  ffmpeg(args);
  return {secondsSince(start), bench::processorSeconds() - cpu};
}

void BM_Mixdown(benchmark::State& state) {
  Project pr;
  testdir::TempDir floorDir("tulvo-mixdown-bench-floor");
  bench::Paired p;
  for (auto _ : state)
    p = bench::interleaved(
        bench::kPairs, [&] { return mixdownSeconds(pr); },
        [&] { return floorSeconds(pr, floorDir / "floor.m4a"); });
  bench::report(state, p, "mixdown_s", "ffmpeg_s");
  bench::reportCpu(state, p, "mixdown_cpu_s", "ffmpeg_cpu_s");
}
BENCHMARK(BM_Mixdown)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
