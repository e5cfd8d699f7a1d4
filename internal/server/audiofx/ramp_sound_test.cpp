/*
 * Makes tones with FFmpeg, puts them through RampSound under various speed keys and measures the
 * WAV file that comes back: its length, pitch, level and where its sound stops. The keys are
 * simple enough that the right answer follows by arithmetic from the source. What is kept and what
 * is made again is judged by the returned path, which carries the hash, and by the number of
 * FFmpeg runs. Failures are told apart by how their messages begin.
 */
#include "internal/server/audiofx/ramp_sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/server/audiofx/sound_probe_test.h"
#include "internal/testdir/noted_program.h"
#include "internal/testdir/testdir.h"

namespace tulvo::audiofx {
namespace {

namespace fs = std::filesystem;
using testing::MakeSound;
using testing::PeakHz;
using testing::Rms;
using testing::Samples;
using testing::SoundEnds;

// 24 frames are one second in the clips below, and 1 / fps is the tolerance for where a sound
// ends.
constexpr double fps = 24;
// The lavfi tone, an eighth of full scale spread over two channels, has a
// level of 0.0625 in each.
constexpr double heard = 0.04;

struct Ramps : ::testing::Test {
  testdir::TempDir dir{"ramps"};

  static engine::Clip ramped(int64_t in, int64_t len, std::vector<engine::Key> keys) {
    engine::Clip c{.id = "c", .track = "a1", .src = "s", .at = 0, .in = in, .len = len};
    c.anim["speed"] = std::move(keys);
    return c;
  }
  // The length is c.len whatever pre is, so a pre of 2 shifts the stretch two frames earlier
  // instead of adding to it. A failure is recorded and the test goes on with an empty path.
  std::string ramp(const std::string& file, const engine::Clip& c, int64_t pre = 0) {
    auto made = RampSound({}, dir.path, file, c, pre, c.len, fps);
    EXPECT_TRUE(made) << made.error().message();
    return made ? *made : "";
  }
};

TEST_F(Ramps, TwiceTheSpeedIsHalfAsLongAtTheSamePitch) {
  // Two seconds of tone, then silence.
  const std::string tone = dir / "tone.wav";
  MakeSound(tone, "sine=frequency=440:sample_rate=48000:duration=2,apad=whole_dur=4");
  const std::string made = ramp(tone, ramped(0, 48, {{.f = 0, .v = 2}}));
  EXPECT_EQ(fs::path(made).parent_path(), fs::path(dir.path) / "cache" / "ramps");
  EXPECT_EQ(fs::path(made).extension(), ".wav");
  const auto s = Samples(made);
  // The length follows from the frame count alone, not the speed: 48 / 24 = 2 s.
  EXPECT_EQ(s.size(), 2u * 48000);
  // The tone lasts half its second: it ends within a frame of 1 s.
  EXPECT_NEAR(SoundEnds(s, 0.05f), 1.0, 1 / fps);
  // At speed 2 the grains' starts move on by about 1024 source samples for each 512 laid, but the
  // samples within a grain are read one by one, so the pitch holds. Both windows lie before the
  // tone ends at 1 s.
  EXPECT_NEAR(PeakHz(s, 0.2, 0.45), 440, 5);
  EXPECT_NEAR(PeakHz(s, 0.6, 0.85), 440, 5);
  EXPECT_GT(Rms(s, 0.1, 0.9), heard);
  // The file is written under a part name and renamed once complete, so no part may remain.
  for (const auto& f : fs::directory_iterator(fs::path(made).parent_path()))
    EXPECT_EQ(f.path().string().find(".part"), std::string::npos) << f.path();
}

TEST_F(Ramps, AHoldIsSilentAndABackwardsRampReadsTheSourceBackwards) {
  const std::string two = dir / "two.wav";
  // One second at 440 Hz, then one at 880 Hz.
  MakeSound(two,
            "sine=frequency=440:sample_rate=48000:duration=1[a];"
            "sine=frequency=880:sample_rate=48000:duration=1[b];[a][b]concat=n=2:v=0:a=1");
  // Speed 1, a second held, speed 1 again: frames 24 to 48 show one frame.
  const auto held = Samples(ramp(two, ramped(0, 72,
                                             {{.f = 0, .v = 1},
                                              {.f = 24, .v = 1},
                                              {.f = 24, .v = 0},
                                              {.f = 48, .v = 0},
                                              {.f = 48, .v = 1}})));
  ASSERT_EQ(held.size(), 3u * 48000);
  EXPECT_GT(Rms(held, 0.1, 0.9), heard);
  // At speed 0 no grain is laid. A grain lasts 2048 samples, about 43 ms, so 0.1 s keeps clear of
  // those that run over the hold's edges.
  EXPECT_LT(Rms(held, 1.1, 1.9), 0.001);
  EXPECT_GT(Rms(held, 2.1, 2.9), heard);
  EXPECT_NEAR(PeakHz(held, 0.3, 0.55), 440, 5);
  // The hold used up no source: the third second goes on from source frame 24, where the 880 Hz
  // tone starts.
  EXPECT_NEAR(PeakHz(held, 2.3, 2.55), 880, 5);

  // From source frame 48 back to 0: the higher tone first.
  const auto back = Samples(ramp(two, ramped(48, 48, {{.f = 0, .v = -1}})));
  ASSERT_EQ(back.size(), 2u * 48000);
  // The grains are read backwards too. 0.3 s in, the source stands at 1.7 s, in the higher tone;
  // at 1.3 s it stands at 0.7 s, in the lower.
  EXPECT_NEAR(PeakHz(back, 0.3, 0.55), 880, 5);
  EXPECT_NEAR(PeakHz(back, 1.3, 1.55), 440, 5);
  EXPECT_GT(Rms(back, 0.1, 1.9), heard);
}

TEST_F(Ramps, AFileIsMadeOnceForWhatDecidesItAndAgainForAReplacedSource) {
  const std::string tone = dir / "tone.wav";
  MakeSound(tone, "sine=frequency=440:sample_rate=48000:duration=3");
  testdir::NotedProgram ffmpeg(dir.path, "ffmpeg", testing::FFmpegPath());
  const engine::Clip c = ramped(0, 24, {{.f = 0, .v = 1}, {.f = 24, .v = 2}});
  const std::string first = ramp(tone, c);
  EXPECT_EQ(ffmpeg.Runs().size(), 2u) << "a read and a write";
  EXPECT_EQ(ramp(tone, c), first);
  EXPECT_EQ(ffmpeg.Runs().size(), 2u) << "the kept file is used as it is";

  // Each input that decides the sound names another file.
  engine::Clip eased = c, later = c, steps = c;
  eased.anim["speed"][1].ease = "linear";
  later.in = 5;
  steps.fx = {{.kind = "steps", .amount = 1, .speed = 3}};
  // Each copy differs from c in one thing only: a key's ease, the clip's start in the source, or a
  // steps effect.
  for (const engine::Clip* other : {&eased, &later, &steps}) EXPECT_NE(ramp(tone, *other), first);
  // With pre at 2, sample 0 is clip frame -2, so it can't share the file made for 0.
  EXPECT_NE(ramp(tone, c, 2), first);

  MakeSound(tone, "sine=frequency=660:sample_rate=48000:duration=3");
  const std::string replaced = ramp(tone, c);
  EXPECT_NE(replaced, first);
  // The new name alone would not show that the new source was read; the pitch does.
  EXPECT_NEAR(PeakHz(Samples(replaced), 0.3, 0.55), 660, 5);
}

TEST_F(Ramps, ASourceWithoutSoundOrAFolderThatCantBeMadeFails) {
  const std::string text = dir / "notes.txt";
  std::ofstream(text) << "no sound here";
  auto unread = RampSound({}, dir.path, text, ramped(0, 24, {{.f = 0, .v = 2}}), 0, 24, fps);
  ASSERT_FALSE(unread);
  EXPECT_TRUE(unread.error().message().starts_with("the sound of a ramp: "))
      << unread.error().message();

  const std::string elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere + "/cache") << "a file where the folder goes";
  auto nowhere = RampSound({}, elsewhere, text, ramped(0, 24, {{.f = 0, .v = 2}}), 0, 24, fps);
  ASSERT_FALSE(nowhere);
  // The folder is made before the source is read, so this error comes first although the text file
  // has no sound either.
  EXPECT_TRUE(nowhere.error().message().starts_with("make ")) << nowhere.error().message();
}

}  // namespace
}  // namespace tulvo::audiofx
