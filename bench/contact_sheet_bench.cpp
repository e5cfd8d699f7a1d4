// A source's kept contact sheet (twelve frames of a 10-minute 1080p film,
// each read alone by FFmpeg, laid out 1200 pixels wide) as the background
// preparation makes it, against its floor: the twelve seeks alone, FFmpeg
// run once for each frame to write it at a cell's size, the two in turns.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "internal/server/picture/readback/contact_sheet.h"
#include "internal/server/projects/prepare.h"
#include "internal/server/services.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;

constexpr int kFrames = 10 * 60 * 25;

struct Film {
  testdir::TempDir dir{"tulvo-contact-sheet-bench"};
  std::string file = dir / "film.mp4";
  engine::Source src;
  Film() {
    bench::ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=s=1920x1080:r=25:d={}", kFrames / 25),
                   "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file});
    src.id = "s1";
    src.frames = kFrames;
    src.fps = 25;
    src.w = 1920;
    src.h = 1080;
  }
};

// One seek of the floor: FFmpeg writing the film's frame f at a cell's size.
std::vector<std::string> seekArgs(const std::string& file, int64_t f) {
  const readback::SheetLayout l = readback::LayOut(12, 1920, 1080, 1200);
  return {"-ss",       fmt::format("{:.3f}", double(f) / 25),
          "-i",        file,
          "-frames:v", "1",
          "-vf",       fmt::format("scale={}:{}", l.cw, l.ch),
          "-q:v",      "4",
          "-f",        "image2",
          "-c:v",      "mjpeg",
          "-"};
}

void BM_ContactSheet(benchmark::State& state) {
  static Film f;
  const projects::PrepareSlots use = server::PrepareSlotsOf();
  auto ours = [&] {
    return bench::timed([&] {
      auto sheet = projects::SheetOf({}, use, f.src, f.file);
      if (!sheet) throw std::runtime_error(sheet.error().message());
    });
  };
  auto peer = [&] {
    return bench::timed([&] {
      for (int64_t frame : readback::KeptFrames(kFrames))
        bench::pipedSeconds(seekArgs(f.file, frame), 1);
    });
  };
  bench::Paired p;
  for (auto _ : state) p = bench::interleaved(bench::kPairs, ours, peer);
  bench::report(state, p, "ours_s", "ffmpeg_seeks_s");
  bench::reportCpu(state, p, "ours_cpu_s", "ffmpeg_cpu_s");
}
BENCHMARK(BM_ContactSheet)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
