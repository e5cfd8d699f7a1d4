// An engine opened on a project in a folder of its own with one timeline,
// for the benchmarks that render or mix it through the server's pieces, and
// the film they cut.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/host.h"
#include "internal/testdir/testdir.h"

namespace tulvo::bench {

// A minute of a test pattern at 25 fps with a 440 Hz stereo tone, in H.264
// and AAC, made once in a folder of its own.
struct TestFilm {
  testdir::TempDir media;
  std::string file = media / "source.mp4";
  TestFilm(const std::string& folder, int w, int h) : media(folder) {
    ffmpeg({"-f",       "lavfi",    "-i",   fmt::format("testsrc2=s={}x{}:r=25:d=60", w, h),
            "-f",       "lavfi",    "-i",   "sine=frequency=440:sample_rate=48000:duration=60",
            "-ac",      "2",        "-c:v", "libx264",
            "-preset",  "veryfast", "-crf", "18",
            "-pix_fmt", "yuv420p",  "-c:a", "aac",
            "-b:a",     "192k",     file});
  }
};

// A project "p1" at 25 fps of the film's size, holding the film as its
// one source "s1".
inline engine::Project FilmProject(const std::string& name, const std::string& file, int64_t frames,
                                   int w, int h) {
  engine::Project p;
  p.id = "p1";
  p.name = "Bench";
  p.fps = 25;
  p.w = w;
  p.h = h;
  engine::Source s;
  s.id = "s1";
  s.name = name;
  s.frames = frames;
  s.fps = 25;
  s.w = w;
  s.h = h;
  s.media = {{"plate", "video", "", 0, file}};
  p.sources.push_back(s);
  return p;
}

struct OpenProject {
  testdir::TempDir dir;
  server::Host host;
  server::Proj proj;
  std::shared_ptr<engine::Engine> eng;
  std::shared_ptr<const engine::Timeline> tl;

  explicit OpenProject(const std::string& name) : dir(name) {}
  ~OpenProject() {
    if (eng) eng->Close();
  }

  // Opens p in the folder.
  void open(engine::Project p) {
    auto opened = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!opened) throw std::runtime_error(opened.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*opened));
    proj.Eng.store(eng);
  }
  // The same, with t as its timeline "Bench".
  void open(engine::Project p, engine::Timeline t) {
    open(std::move(p));
    tl = eng->NewTimelineFrom("Bench", std::move(t));
  }

  server::Server view() { return server::Server{&host, &proj}; }
};

}  // namespace tulvo::bench
