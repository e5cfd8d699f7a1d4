/*
 * Checks when a source's hearing is answered from the file kept in its cache folder and when the
 * sound itself is read and listened to. The fixture writes a project, a click track and a kept
 * hearing to disk and then opens the project; tests rewrite the kept file to change what is found.
 * The kept hearing is made up and differs from what listening to the clicks gives, so a result
 * shows which way it came. The last test covers the condensed brief on its own, without a project.
 */
#include "internal/server/audiofx/hearings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "internal/jsonform/record.h"
#include "internal/server/audiofx/sound_fixture_test.h"
#include "internal/server/host/projects_fixture_test.h"

namespace tulvo::audiofx {
namespace {

namespace fs = std::filesystem;

// A hearing as the project's preparation keeps it, at 1000 fps.
audio::Hearing keptAt1000() {
  audio::Hearing h;
  // Deliberately not the source's id, so a test can see that reading replaces it.
  h.src = "made elsewhere";
  h.fps = 1000;
  h.to_s = 10;
  h.bpm = 120.2;
  h.beat_frames = 499.2;
  h.tempo_sure = 0.8;
  h.beats = {40, 539, 1038};
  h.bars = {40};
  h.hits = std::vector<audio::Hit>{{40, 1}};
  h.loudness_db = {-20, -18};
  h.quiet = {{9020, 10000}};
  h.note = audio::HearingNote(1000);
  return h;
}

// 5 ms bursts of 2 kHz every half second, on both channels.
constexpr const char* kClicks =
    "lt(mod(t\\,0.5)\\,0.005)*sin(2*PI*2000*t)|lt(mod(t\\,0.5)\\,0.005)*sin(2*PI*2000*t)";

// A project with a 10 s click track whose cache folder holds its kept
// hearing, the same sound as a source with no rate, and a source with no
// cache folder or sound.
struct Kept : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::string dir;
  void SetUp() override {
    HostFixture::SetUp();
    dir = tmp / "proj";
    engine::Project record = server::testing::recordOf("p1", "Demo");
    engine::Source song;
    song.id = "song";
    // 250 frames at 25 fps make 10 s, the length of the click track and of the kept hearing; the
    // whole-source check depends on this.
    song.frames = 250;
    song.fps = 25;
    song.poster = "cache/song_1/poster.jpg";
    song.audio = "cache/song_1/audio.wav";
    record.sources.push_back(song);
    engine::Source tape = song;
    // Still names the song's audio file, so it has sound to listen to even without a rate or a
    // poster.
    tape.id = "tape";
    tape.fps = 0;
    tape.poster.clear();
    record.sources.push_back(tape);
    engine::Source bare;
    bare.id = "bare";
    bare.frames = 100;
    bare.fps = 25;
    record.sources.push_back(bare);
    // A stored cache address that climbs out of the cache to a hearing kept
    // beside the project.
    engine::Source out = song;
    // From the project folder this address leads to a sibling folder named "outside".
    out.id = "out";
    out.poster = "cache/../../outside/poster.jpg";
    out.audio = "cache/../../outside/audio.wav";
    record.sources.push_back(out);
    // The record, the sound and the kept hearing are all on disk before the project is opened.
    server::testing::writeProject(dir, record);
    testing::MakeSound(dir + "/cache/song_1/audio.wav", kClicks, 10);
    keep(keptAt1000());
    auto opened = server::openProjectForce(h, dir, false);
    ASSERT_TRUE(opened) << opened.error().message();
    p = *opened;
  }
  void keep(const audio::Hearing& h) const { keepText(jsonform::toJSON(h)); }
  void keepText(const std::string& text) const {
    fs::create_directories(fs::path(dir) / "cache" / "song_1");
    // The stream is a temporary, closed at the end of the statement, so the text is written out
    // before a test reads it. Each call replaces the earlier file.
    std::ofstream(fs::path(dir) / "cache" / "song_1" / "heard.json") << text;
  }
  const engine::Source& source(const std::string& id) const {
    return *p->View.Engine()->Src().find(id);
  }
};

TEST_F(Kept, IsFoundInTheSourcesCacheFolderWithItsId) {
  EXPECT_EQ(KeptPath(p->View, source("song")), dir + "/cache/song_1/heard.json");
  EXPECT_EQ(KeptPath(p->View, source("bare")), "");
  auto kept = KeptHearing(p->View, source("song"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->src, "song");
  EXPECT_EQ(kept->beats, keptAt1000().beats);
  EXPECT_FALSE(KeptHearing(p->View, source("bare")));
}

TEST_F(Kept, OnlyAHearingInsideTheProjectsCacheIsRead) {
  fs::create_directories(tmp / "outside");
  // A valid hearing really lies at that address, so the refusal below cannot be put down to a
  // missing file.
  std::ofstream(fs::path(tmp / "outside") / "heard.json") << jsonform::toJSON(keptAt1000());
  EXPECT_EQ(KeptPath(p->View, source("out")), "");
  EXPECT_FALSE(KeptHearing(p->View, source("out")));
}

TEST_F(Kept, WithoutARateOrUnreadableIsMissing) {
  // Covers three failures: a hearing that parses but has no rate, JSON cut short, and a file that
  // does not exist. ReadHearing answers an error, which KeptHearing turns into no hearing.
  audio::Hearing norate = keptAt1000();
  norate.fps = 0;
  keep(norate);
  auto r = ReadHearing(KeptPath(p->View, source("song")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "a hearing with no rate");
  EXPECT_FALSE(KeptHearing(p->View, source("song")));
  keepText("{\"fps\":");
  EXPECT_FALSE(ReadHearing(KeptPath(p->View, source("song"))));
  EXPECT_FALSE(KeptHearing(p->View, source("song")));
  EXPECT_FALSE(ReadHearing(dir + "/cache/none/heard.json"));
}

// The range 0.05 to 9.96 counts as whole because the start may be up to 0.05 s and the end may be
// as early as 9.95 s. An end of 30 s, past the source's own, counts as well.
TEST_F(Kept, AWholeSourceIsAnsweredFromItsKeptHearingAtTheAskedRate) {
  struct Case {
    double from, to, fps;
  } cases[] = {
      {0, 0, 25}, {0, 10, 25}, {0.05, 9.96, 25},  {0, 30, 25},
      {0, 0, 0},  {0, 0, -1},  {0.01, 0.005, 25},  // a to before from runs to the end
  };
  for (const Case& c : cases) {
    auto h = HearSource(p->View, "song", c.from, c.to, c.fps);
    ASSERT_TRUE(h) << c.from << " " << c.to << ": " << h.error().message();
    EXPECT_EQ(h->src, "song");
    EXPECT_EQ(h->fps, 25);  // the source's own rate when none is asked
    // Kept frames are scaled by 25/1000 and rounded: 40 gives 1, 539 gives 13.475 and so 13, and
    // 1038 gives 25.95 and so 26. The beat length is scaled without rounding to whole frames,
    // 499.2 to 12.48.
    EXPECT_EQ(h->beats, (std::vector<int64_t>{1, 13, 26}));
    EXPECT_EQ(h->beat_frames, 12.48);
    EXPECT_EQ(h->quiet, (std::vector<std::array<int64_t, 2>>{{226, 250}}));
  }
  auto at1000 = HearSource(p->View, "song", 0, 0, 1000);
  ASSERT_TRUE(at1000);
  EXPECT_EQ(at1000->beats, keptAt1000().beats);
}

// Milliseconds from a frame at fps to the nearest click of kClicks.
double offClick(int64_t frame, double fps) {
  const double t = double(frame) / fps;
  // Positive when the frame falls after its click: frame 13 at 25 fps is 0.52 s, 20 ms after the
  // click at 0.5 s.
  return 1000 * (t - std::round(t / 0.5) * 0.5);
}

// Two ranges only just fail to count as whole: a start of 0.06 s is past the 0.05 s allowed, and
// an end of 9.9 s comes before 9.95 s.
TEST_F(Kept, AStretchOrAMissingHearingIsListenedTo) {
  struct Case {
    const char* what;
    double from, to, fps;
    double want_fps, to_s;
  } cases[] = {
      {"a stretch", 1, 4, 25, 25, 4},
      {"from after the start", 0.06, 0, 25, 25, 10},
      {"to before the end", 0, 9.9, 50, 50, 9.9},
      {"from before the source", -2, 4, 25, 25, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto h = HearSource(p->View, "song", c.from, c.to, c.fps);
    ASSERT_TRUE(h) << h.error().message();
    EXPECT_EQ(h->src, "song");
    EXPECT_EQ(h->fps, c.want_fps);
    // A start before the source is moved to 0, so -2 is reported as 0.
    EXPECT_EQ(h->from_s, std::max(c.from, 0.0));
    EXPECT_NEAR(h->to_s, c.to_s, 0.01);
    EXPECT_NEAR(h->bpm, 120, 3);
    // An empty list would pass the loop below unchecked. The tolerance there is 20 ms plus half a
    // frame, which makes 40 ms at 25 fps and 30 ms at 50 fps.
    ASSERT_FALSE(h->beats.empty());
    // Frames count from the source's start: the clicks lie every half second.
    for (int64_t beat : h->beats)
      EXPECT_LE(std::abs(offClick(beat, c.want_fps)), 20 + 500 / c.want_fps) << beat;
    // Equal beats would mean that the kept file had been used.
    EXPECT_NE(h->beats, keptAt1000().At(c.want_fps).beats);
  }
  // A source with no rate of its own is heard in milliseconds, never kept.
  auto tape = HearSource(p->View, "tape", 0, 0, 0);
  ASSERT_TRUE(tape) << tape.error().message();
  EXPECT_EQ(tape->fps, 1000);
  EXPECT_EQ(tape->note, audio::HearingNote(1000));

  // A kept hearing with no rate is heard afresh.
  audio::Hearing norate = keptAt1000();
  norate.fps = 0;
  keep(norate);
  auto afresh = HearSource(p->View, "song", 0, 0, 25);
  ASSERT_TRUE(afresh) << afresh.error().message();
  EXPECT_NEAR(afresh->to_s, 10, 0.01);
  // Ten seconds of clicks hold about 20 beats while the kept file lists 3, so this many can only
  // come from listening.
  EXPECT_GT(afresh->beats.size(), 15u);
}

TEST_F(Kept, TooLittleOrNoSoundIsAnError) {
  struct Case {
    const char* src;
    double from, to;
    const char* message;
  } cases[] = {
      {"song", 1, 1.18, "too little sound in that range"},
      {"song", 9.9, 0, "too little sound in that range"},
      {"song", 12, 0, "too little sound in that range"},
      {"bare", 0, 0, "bare has no sound"},
      {"nope", 0, 0, "no source nope"},
  };
  // At 22050 samples a second, 1 to 1.18 s gives about 3969 samples, under the 4096 needed, and
  // 9.9 s to the end about 2205. A start at 12 s lies past the sound.
  for (const Case& c : cases) {
    auto h = HearSource(p->View, c.src, c.from, c.to, 25);
    ASSERT_FALSE(h) << c.src << " " << c.from;
    EXPECT_EQ(h.error().message(), c.message) << c.src << " " << c.from;
  }
  EXPECT_TRUE(HearSource(p->View, "song", 1, 1.2, 25)) << "4410 samples are enough";
  // Here h is the fixture's host again, which the h inside the loop hides.
  EXPECT_EQ(HearSource(h.Reg.None->View, "song", 0, 0, 25).error().message(), "no project is open");
}

TEST(Brief, KeepsTheTempoOnlyWhenTheBeatIsSure) {
  struct Case {
    double sure, bpm;
    engine::SoundBrief want;
  } cases[] = {
      {0.49, 117.5, {.level_db = -19, .pauses = 2}},
      {0.5, 117.5, {.level_db = -19, .pauses = 2, .bpm = 117.5, .tempo_sure = 0.5}},
      {0.555, 123, {.level_db = -19, .pauses = 2, .bpm = 123, .tempo_sure = 0.56}},
      {0.9, 0, {.level_db = -19, .pauses = 2}},
  };
  for (const Case& c : cases) {
    audio::Hearing h;
    // A plain mean of these three would be about -36, so the wanted -19 shows that the -70 does
    // not weigh in like the others.
    h.loudness_db = {-18.6, -19.5, -70};
    h.quiet = {{0, 10}, {50, 60}};
    // The tempo needs a sureness of at least 0.5 and a bpm above 0: 0.49 drops it, and so does a
    // bpm of 0 at 0.9. A kept sureness is rounded to two places, 0.555 to 0.56.
    h.tempo_sure = c.sure;
    h.bpm = c.bpm;
    EXPECT_EQ(Brief(h), c.want) << c.sure;
  }
  // A hearing with no levels gives -40, and the tempo fields are left out of the JSON.
  EXPECT_EQ(jsonform::toJSON(Brief(audio::Hearing{})), R"({"level_db":-40,"pauses":0})");
}

}  // namespace
}  // namespace tulvo::audiofx
