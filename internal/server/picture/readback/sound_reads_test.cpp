/*
 * Runs the sound reads against a real FFmpeg and, where the exact command line or failure matters,
 * against a shell script that takes its place on PATH. Project builds a temporary folder with a
 * generated tone and an engine that knows it, which the Pcm tests reach through Srv. The Quietly
 * tests need no project and check how a run ends: stopped, out of time, failed or never started.
 */
#include "internal/server/picture/readback/sound_reads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"

namespace tulvo::readback {
namespace {

using namespace std::chrono_literals;

// A project whose source "tone" has 3 s of a 440 Hz sine at full scale
// for its extracted sound, "mute" has none and "gone" names a missing file.
struct Project {
  Project() {
    // Both output streams are collected, so the exception below can carry FFmpeg's own report.
    osproc::Ran ran = osproc::CombinedOutput(
        {}, osproc::ProbeTime, "ffmpeg",
        {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "sine=f=440:d=3:r=48000", "-af",
         "volume=8", "-c:a", "pcm_f32le", dir / "tone.wav"});
    if (!ran.status) throw std::runtime_error(ran.status.error().message() + ": " + ran.output);
    engine::Project p;
    p.id = "p1";
    p.name = "Reads";
    p.fps = 25;
    p.w = 320;
    p.h = 180;
    for (auto [id, audio] : {std::pair{"tone", "tone.wav"}, {"mute", ""}, {"gone", "gone.wav"}}) {
      engine::Source s;
      s.id = s.name = id;
      s.fps = 25;
      // 75 frames at 25 a second are the 3 s of the tone.
      s.frames = 75;
      s.audio = audio;
      p.sources.push_back(s);
    }
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj->Eng.store(eng);
  }
  ~Project() { eng->Close(); }
  // The result holds plain pointers into this Project and must not outlive it.
  server::Server Srv() { return {&host, proj.get()}; }

  // Declared first and so destroyed last: the folder goes only after the engine has been closed
  // and released.
  testdir::TempDir dir{"tulvo-readback"};
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;
};

TEST(Pcm, ReadsTheRangeAskedOrToTheEnd) {
  Project p;
  struct Case {
    double from, to;
    size_t samples;
  };
  // from == to and to below from read from `from` to the end, with no length.
  for (Case c : {Case{0, 1, 16000}, Case{0.5, 1.25, 12000}, Case{2, 2, 16000}, Case{2, 1, 16000},
                 Case{-1, 1, 16000}}) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    auto got = Pcm(p.Srv(), "tone", 16000, c.from, c.to);
    ASSERT_TRUE(got) << got.error().message();
    // 0.5 to 1.25 is 0.75 s, so 12000 samples at 16000 a second; from 2 to the end of the 3 s is
    // 16000. The 16 samples of slack are 1 ms.
    EXPECT_NEAR(double(got->size()), double(c.samples), 16);
  }
  // Mono floats of the sine itself: peaks near full scale, a mean near 0.
  auto got = Pcm(p.Srv(), "tone", 8000, 0, 1);
  ASSERT_TRUE(got);
  double peak = 0, sum = 0;
  for (double v : *got) {
    peak = std::max(peak, std::abs(v));
    sum += v;
  }
  EXPECT_GT(peak, 0.9);
  EXPECT_LE(peak, 1.01);
  // One second holds 440 whole periods, whose halves cancel out in the sum.
  EXPECT_LT(std::abs(sum / double(got->size())), 0.01);
}

TEST(Pcm, Failures) {
  Project p;
  struct Case {
    const char* id;
    const char* message;
  };
  // The first two fail before FFmpeg is started; only "gone" gets as far as running it.
  for (Case c : {Case{"nope", "no source nope"}, Case{"mute", "mute has no sound"},
                 // FFmpeg's own report stays out of the message.
                 Case{"gone", "the sound could not be read: exit status 1"}}) {
    auto got = Pcm(p.Srv(), c.id, 8000, 0, 1);
    ASSERT_FALSE(got) << c.id;
    EXPECT_EQ(got.error().message(), c.message);
  }
}

TEST(SamplesOf, DropsATrailingPartSample) {
  // Both values are exact in binary, so the doubles can be compared for equality.
  const float v[2] = {0.5f, -0.25f};
  std::string bytes(reinterpret_cast<const char*>(v), sizeof v);
  EXPECT_EQ(SamplesOf(bytes), (std::vector<double>{0.5, -0.25}));
  EXPECT_EQ(SamplesOf(bytes + "abc"), (std::vector<double>{0.5, -0.25}));
  // 7 bytes hold one whole sample, 7 / 4 = 1, and the 3 left over are dropped.
  EXPECT_EQ(SamplesOf(bytes.substr(0, 7)), (std::vector<double>{0.5}));
  EXPECT_TRUE(SamplesOf("abc").empty());
}

TEST(PcmQuietly, ReadsTheWholeFile) {
  Project p;
  auto got = PcmQuietly({}, p.dir / "tone.wav", 8000);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_NEAR(double(got->size()), 24000, 16);

  auto missing = PcmQuietly({}, p.dir / "gone.wav", 8000);
  ASSERT_FALSE(missing);
  // Unlike Pcm, this way keeps FFmpeg's report, after the exit status. Its wording is FFmpeg's, so
  // only the start and the file name are checked.
  EXPECT_EQ(missing.error().message().rfind("the sound could not be read: exit status 1: ", 0), 0u)
      << missing.error().message();
  EXPECT_NE(missing.error().message().find("gone.wav"), std::string::npos);
}

// FFmpeg that never ends on its own: silence in real time.
const std::vector<std::string> endless = {"-re", "-f",    "lavfi", "-i", "anullsrc=r=8000",
                                          "-f",  "f32le", "-"};

TEST(Quietly, AnEndedContextAnswersItsOwnError) {
  std::stop_source stop;
  // Declared after stop, so it is joined before the stop source it refers to is destroyed.
  std::jthread cancel([&] {
    std::this_thread::sleep_for(300ms);
    stop.request_stop();
  });
  auto got = Quietly(stop.get_token(), endless);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "context canceled");
  EXPECT_EQ(got.error().kind(), errs::Kind::cancelled);

  // This token can never ask for a stop, which leaves the limit as the only thing that ends the
  // run.
  auto late = Quietly({}, endless, 300ms);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "context deadline exceeded");
  EXPECT_EQ(late.error().kind(), errs::Kind::deadline);
}

// Puts a script named ffmpeg first on PATH for one test.
struct FakeFFmpeg {
  // The old PATH stays behind the new folder, so scripts still find programs such as nice; it is
  // also what the destructor puts back.
  explicit FakeFFmpeg(const std::string& script) : old(std::getenv("PATH")) {
    // The temporary stream closes at the end of this statement, so the script is complete before
    // anything runs it.
    std::ofstream(dir / "ffmpeg") << "#!/bin/sh\n" << script;
    std::filesystem::permissions(dir / "ffmpeg", std::filesystem::perms::owner_all);
    ::setenv("PATH", (dir.path + ":" + old).c_str(), 1);
  }
  ~FakeFFmpeg() { ::setenv("PATH", old.c_str(), 1); }
  testdir::TempDir dir{"tulvo-fake-ffmpeg"};
  std::string old;
};

TEST(Quietly, RunsOneThreadAtALowerPriority) {
  FakeFFmpeg fake("echo \"$(nice) $*\"\n");
  auto got = Quietly({}, {"-i", "x.wav"});
  ASSERT_TRUE(got) << got.error().message();
  // Niceness stops at 19: a test run at 0 expects 10, one at 12 expects 19 and not 22.
  const int nice = std::min(::getpriority(PRIO_PROCESS, 0) + 10, 19);
  EXPECT_EQ(*got, std::to_string(nice) + " -v error -nostdin -threads 1 -i x.wav\n");
}

TEST(Quietly, FailuresTellHowItEndedAndWhatItSaid) {
  {
    // "part" goes to standard output and is lost with the failure; the spaces around the report
    // are trimmed.
    FakeFFmpeg fake("echo part\necho '  it broke  ' >&2\nexit 3\n");
    auto got = Quietly({}, {});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "exit status 3: it broke");
  }
  {
    // No program by that name: the system's reason, as it is.
    const std::string old = std::getenv("PATH");
    testdir::TempDir empty{"tulvo-no-ffmpeg"};
    ::setenv("PATH", empty.path.c_str(), 1);
    auto got = Quietly({}, {});
    ::setenv("PATH", old.c_str(), 1);
    // Checked only once PATH is back, since a failing ASSERT leaves the test at once and would
    // skip the restoring.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message().rfind("start ffmpeg: ", 0), 0u) << got.error().message();
  }
}

}  // namespace
}  // namespace tulvo::readback
