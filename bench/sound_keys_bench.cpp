// A render job of a 60 s 640×360 25 fps timeline of twelve 5 s cuts, each
// with its sound on A1, where every sound clip carries gain keys (a dip of
// 6 dB and back) and pan keys (left to right), against the same render with
// no keys: the keyed render's seconds over the plain one's is the figure
// (goal: at most 1.1). The picture is kept small so the sound's share of
// the work shows. Beside it, the two sound graphs alone mixed by FFmpeg to
// nothing, the part of the cost the keys move.
#include <benchmark/benchmark.h>

#include <chrono>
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
#include "internal/server/host/host.h"
#include "internal/server/jobs/jobs.h"
#include "internal/server/jobs/sound_graph.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;
using bench::Clock;
using bench::ffmpeg;
using bench::secondsSince;
using namespace std::chrono_literals;

constexpr int W = 640, H = 360;
constexpr int kCuts = 12;
constexpr int64_t kCut = 125;  // 5 s at 25 fps
constexpr int64_t kFrames = kCuts * kCut;

const bench::TestFilm& source() {
  static const bench::TestFilm s("tulvo-sound-keys-bench-media", W, H);
  return s;
}

// A fresh project over the source, its sound clips keyed or not.
struct Project : bench::OpenProject {
  explicit Project(bool keyed) : OpenProject("tulvo-sound-keys-bench") {
    engine::Project p;
    p.id = "p1";
    p.name = "Bench";
    p.fps = 25;
    p.w = W;
    p.h = H;
    engine::Source s;
    s.id = "src";
    s.name = "src";
    s.frames = kFrames;
    s.fps = 25;
    s.w = W;
    s.h = H;
    s.audio = source().file;
    s.media = {{"plate", "video", "", 0, source().file}};
    p.sources = {s};
    engine::Timeline t;
    t.fps = 25;
    t.w = W;
    t.h = H;
    t.tracks = {{.id = "v1", .kind = "video"}, {.id = "a1", .kind = "audio"}};
    std::vector<engine::Clip> clips;
    for (int i = 0; i < kCuts; ++i) {
      const int64_t in = ((i * 5) % kCuts) * kCut;
      for (const char* track : {"v1", "a1"}) {
        engine::Clip c{.id = fmt::format("{}-{}", track, i),
                       .track = track,
                       .src = "src",
                       .at = i * kCut,
                       .in = in,
                       .len = kCut};
        if (keyed && std::string(track) == "a1") {
          c.anim["gain"] = {{.f = 0, .v = 0}, {.f = kCut / 2, .v = -6}, {.f = kCut - 1, .v = 0}};
          c.anim["pan"] = {{.f = 0, .v = -0.8}, {.f = kCut - 1, .v = 0.8}};
        }
        clips.push_back(std::move(c));
      }
    }
    t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    open(std::move(p), std::move(t));
  }
};

// One render job of the project until it is done.
bench::Took renderSeconds(bool keyed) {
  Project pr(keyed);
  jobs::Jobs q(pr.view());
  q.Effects = audiofx::Effects;
  q.Reset();
  auto job = std::make_shared<jobs::Job>();
  job->timeline = pr.tl->id;
  job->name = pr.tl->name;
  job->preset = "h264";
  job->range = {0, kFrames};
  job->w = W;
  job->h = H;
  job->tl = pr.tl;
  job->eng = pr.eng;
  const double cpu = bench::processorSeconds();
  const auto start = Clock::now();
  const std::string id = q.enqueue(job).id;
  for (;;) {
    auto next = q.Moved.Next();
    std::string status, error;
    {
      std::lock_guard lock(q.Mu);
      status = job->status;
      error = job->error;
    }
    if (status == "done") break;
    if (status == "failed" || status == "cancelled")
      throw std::runtime_error("the render " + id + " ended " + status + ": " + error);
    server::Until(next, 1s);
  }
  return {secondsSince(start), bench::processorSeconds() - cpu};
}

// The timeline's sound graph alone, mixed by FFmpeg and thrown away.
bench::Took mixSeconds(bool keyed) {
  Project pr(keyed);
  auto g = jobs::SoundGraph(pr.view(), pr.eng, pr.tl, {.from = 0, .to = kFrames, .limit = true},
                            audiofx::Effects(pr.view(), pr.eng));
  if (!g) throw std::runtime_error(g.error().message());
  std::vector<std::string> args = g->inputs;
  args.insert(args.end(), {"-filter_complex", g->graph, "-map", "[aout]", "-f", "null", "-"});
  const double cpu = bench::processorSeconds();
  const auto start = Clock::now();
  ffmpeg(args);
  return {secondsSince(start), bench::processorSeconds() - cpu};
}

void BM_SoundKeys(benchmark::State& state) {
  source();
  bench::Paired render, mix;
  for (auto _ : state) {
    render = bench::interleaved(
        bench::kPairs, [] { return renderSeconds(true); }, [] { return renderSeconds(false); });
    mix = bench::interleaved(
        bench::kPairs, [] { return mixSeconds(true); }, [] { return mixSeconds(false); });
  }
  bench::report(state, render, "keyed_render_s", "plain_render_s");
  bench::reportCpu(state, render, "keyed_render_cpu_s", "plain_render_cpu_s");
  state.counters["keyed_mix_s"] = mix.ours.value;
  state.counters["plain_mix_s"] = mix.floor.value;
  state.counters["mix_ratio"] = mix.ratio();
}
BENCHMARK(BM_SoundKeys)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
