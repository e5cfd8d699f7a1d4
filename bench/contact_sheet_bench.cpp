// A source's kept contact sheet (twelve frames of a 10-minute 1080p film,
// each read alone by FFmpeg, laid out 1200 pixels wide) as the background
// preparation makes it, against FFmpeg's own select and tile making the
// same sheet of the same frames in one run, the two in turns.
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

// The same frames picked from one decode of the whole film, scaled to our
// cells and tiled in our grid.
std::vector<std::string> peerArgs(const std::string& file) {
  std::string pick;
  for (int64_t f : readback::KeptFrames(kFrames))
    pick += fmt::format("{}eq(n\\,{})", pick.empty() ? "" : "+", f);
  const readback::SheetLayout l = readback::LayOut(12, 1920, 1080, 1200);
  return {"-i",
          file,
          "-vf",
          fmt::format("select='{}',scale={}:{},tile={}x{}", pick, l.cw, l.ch, l.columns, l.rows),
          "-frames:v",
          "1",
          "-q:v",
          "4",
          "-f",
          "image2",
          "-c:v",
          "mjpeg",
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
  auto peer = [&] { return bench::timed([&] { bench::pipedSeconds(peerArgs(f.file), 1); }); };
  bench::Paired p;
  for (auto _ : state) p = bench::interleaved(bench::kPairs, ours, peer);
  bench::report(state, p, "ours_s", "ffmpeg_select_tile_s");
  bench::reportCpu(state, p, "ours_cpu_s", "ffmpeg_cpu_s");
}
BENCHMARK(BM_ContactSheet)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
