#include "internal/server/audiofx/hearings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/jsonform/record.h"
#include "internal/server/host/projects_fixture_test.h"

namespace tulvo::audiofx {
namespace {

namespace fs = std::filesystem;

// A hearing as the project's preparation keeps it, at 1000 fps.
audio::Hearing keptAt1000() {
  audio::Hearing h;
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

// A project with a 10 s source whose cache folder holds its kept hearing,
// and a source with no cache folder.
struct Kept : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::string dir;
  void SetUp() override {
    HostFixture::SetUp();
    dir = tmp / "proj";
    engine::Project record = server::testing::recordOf("p1", "Demo");
    engine::Source song;
    song.id = "song";
    song.frames = 250;
    song.fps = 25;
    song.poster = "cache/song_1/poster.jpg";
    record.sources.push_back(song);
    engine::Source bare;
    bare.id = "bare";
    bare.frames = 100;
    bare.fps = 25;
    record.sources.push_back(bare);
    server::testing::writeProject(dir, record);
    keep(keptAt1000());
    auto opened = server::openProjectForce(h, dir, false);
    ASSERT_TRUE(opened) << opened.error().message();
    p = *opened;
  }
  void keep(const audio::Hearing& h) const { keepText(jsonform::toJSON(h)); }
  void keepText(const std::string& text) const {
    fs::create_directories(fs::path(dir) / "cache" / "song_1");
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

TEST_F(Kept, WithoutARateOrUnreadableIsMissing) {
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
    EXPECT_EQ(h->beats, (std::vector<int64_t>{1, 13, 26}));
    EXPECT_EQ(h->beat_frames, 12.48);
    EXPECT_EQ(h->quiet, (std::vector<std::array<int64_t, 2>>{{226, 250}}));
  }
  auto at1000 = HearSource(p->View, "song", 0, 0, 1000);
  ASSERT_TRUE(at1000);
  EXPECT_EQ(at1000->beats, keptAt1000().beats);
}

TEST_F(Kept, AStretchOrAMissingHearingNeedsListening) {
  for (auto [from, to] : {std::pair{1.0, 4.0}, {0.06, 0.0}, {0.0, 9.9}}) {
    auto h = HearSource(p->View, "song", from, to, 25);
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().message(), "listening to a stretch of a source is not built here yet");
  }
  auto bare = HearSource(p->View, "bare", 0, 0, 25);
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().message(),
            "listening to a source without a kept hearing is not built here yet");
  audio::Hearing norate = keptAt1000();
  norate.fps = 0;
  keep(norate);
  auto ignored = HearSource(p->View, "song", 0, 0, 25);
  ASSERT_FALSE(ignored);
  EXPECT_EQ(ignored.error().message(),
            "listening to a source without a kept hearing is not built here yet");
  auto none = HearSource(p->View, "nope", 0, 0, 25);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no source nope");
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
    h.loudness_db = {-18.6, -19.5, -70};
    h.quiet = {{0, 10}, {50, 60}};
    h.tempo_sure = c.sure;
    h.bpm = c.bpm;
    EXPECT_EQ(Brief(h), c.want) << c.sure;
  }
  EXPECT_EQ(jsonform::toJSON(Brief(audio::Hearing{})), R"({"level_db":-40,"pauses":0})");
}

}  // namespace
}  // namespace tulvo::audiofx
