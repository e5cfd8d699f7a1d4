// The mixdown route over the project's own route table on a loopback port.
#include "internal/server/audiofx/mixdown.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/server/audiofx/sound_probe_test.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/testdir/noted_program.h"

namespace tulvo::audiofx {
namespace {

namespace fs = std::filesystem;
using testing::MakeSound;
using testing::PeakHz;
using testing::Rms;
using testing::Samples;
using testing::SoundEnds;

// Clip lengths divide by this: 50 frames are 2 s. One frame, 0.04 s, is the tolerance wherever a
// length is checked.
constexpr double fps = 25;

// Serves one open project's route table, so each test goes through the route and its handler
// rather than calling Mixdown. The sources and timelines a test adds through e are what the next
// request mixes.
struct Mixdowns : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::shared_ptr<engine::Engine> e;
  std::unique_ptr<server::testing::Served> srv;

  void SetUp() override {
    HostFixture::SetUp();
    p = open("proj", "p1", "Mix");
    ASSERT_TRUE(p);
    e = p->Eng.load();
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { p->Mux.Serve(res, req); });
  }
  void TearDown() override {
    // The server goes before the base fixture is taken down, since its handler reaches into p
    // through this.
    srv.reset();
    HostFixture::TearDown();
  }
  // A sound source whose file, made from the lavfi source, lies in the
  // project's cache.
  void source(const std::string& id, const std::string& lavfi) {
    fs::create_directories(e->Dir() + "/cache");
    MakeSound(file(id), lavfi);
    // The record claims 250 frames, 10 s at 25 fps, whatever the lavfi source really lasts, so a
    // test must keep its clips within the sound it made.
    e->AddSources({.id = "b1", .name = "Media"},
                  {{.id = id, .frames = 250, .fps = fps, .audio = "cache/" + id + ".wav"}});
  }
  std::string file(const std::string& id) { return e->Dir() + "/cache/" + id + ".wav"; }
  std::string timeline(std::vector<engine::Clip> clips) {
    engine::Timeline t;
    t.fps = fps;
    // The one track there is: a clip has to name a1 to be on it.
    t.tracks = {{.id = "a1", .kind = "audio"}};
    t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    return e->NewTimelineFrom("Mix", std::move(t))->id;
  }
  server::testing::Reply get(const std::string& target) { return srv->Get(target); }
  // The answer's body kept as a file, for FFmpeg to read.
  std::string kept(const server::testing::Reply& r, const std::string& name) {
    const std::string path = tmp / name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before FFmpeg opens it.
    std::ofstream(path, std::ios::binary) << r.body();
    return path;
  }
  std::vector<std::string> mixes() {
    std::vector<std::string> names;
    // The iterator throws when the folder is missing, so ask only after a mixdown has been
    // answered.
    for (const auto& f : fs::directory_iterator(e->Dir() + "/cache/mix"))
      names.push_back(f.path().filename().string());
    return names;
  }
};

// Tells a mix by the "-c:a aac" that buildArgs passes, so an FFmpeg run that encodes no AAC isn't
// counted.
int aacRuns(const testdir::NotedProgram& ffmpeg) {
  int n = 0;
  for (const auto& run : ffmpeg.Runs()) n += run.find("-c:a aac") != std::string::npos;
  return n;
}

TEST_F(Mixdowns, TheSameMixIsBuiltOnceAndAReplacedSourceIsMixedAgain) {
  source("s", "sine=frequency=440:sample_rate=48000:duration=4");
  const std::string id = timeline({{.id = "c", .track = "a1", .src = "s", .at = 0, .len = 50}});
  testdir::NotedProgram ffmpeg(tmp / "noted", "ffmpeg", testing::FFmpegPath());
  // The query's h is no part of the kept file's name, which comes from the inputs, graph, length
  // and stamps alone.
  const std::string target = "/api/timelines/" + id + "/mixdown?h=1";

  auto first = get(target);
  ASSERT_EQ(first.result_int(), 200) << first.body();
  EXPECT_EQ(server::testing::Field(first, "Content-Type"), "audio/mp4");
  EXPECT_EQ(server::testing::Field(first, "Cache-Control"), "no-cache");
  const auto heard = Samples(kept(first, "first.m4a"));
  // 50 frames at 25 fps are 2 s, 96000 samples. The tolerance is 1920 samples, room for AAC's
  // blocks of 1024.
  EXPECT_NEAR(double(heard.size()) / 48000, 2.0, 1 / fps);
  EXPECT_NEAR(PeakHz(heard, 0.5, 0.75), 440, 5);
  EXPECT_EQ(aacRuns(ffmpeg), 1);

  auto again = get(target);
  ASSERT_EQ(again.result_int(), 200);
  EXPECT_EQ(again.body(), first.body());
  EXPECT_EQ(aacRuns(ffmpeg), 1) << "the kept mix is served as it is";
  EXPECT_EQ(mixes().size(), 1u);

  // Another sound under the same name is mixed again.
  MakeSound(file("s"), "sine=frequency=660:sample_rate=48000:duration=4");
  // The timeline and the file's path are as before, so only the source's change stamp differs in
  // the text that is hashed. Without the stamp the 440 Hz mix would be served again.
  auto replaced = get(target);
  ASSERT_EQ(replaced.result_int(), 200) << replaced.body();
  EXPECT_EQ(aacRuns(ffmpeg), 2);
  EXPECT_NEAR(PeakHz(Samples(kept(replaced, "replaced.m4a")), 0.5, 0.75), 660, 5);
  auto names = mixes();
  // The older mix stays beside the new one: the handler removes nothing.
  EXPECT_EQ(names.size(), 2u);
  // A SHA-1 in hex is 40 characters and ".m4a" makes it 44. A part file left behind would have 49.
  for (const auto& n : names) EXPECT_TRUE(n.size() == 44 && n.ends_with(".m4a")) << n;

  // A range of it, as a media element asks.
  auto part = srv->Get(target, {{"Range", "bytes=0-99"}});
  EXPECT_EQ(part.result_int(), 206);
  // Both ends of a byte range count, so 0-99 is 100 bytes.
  EXPECT_EQ(part.body(), replaced.body().substr(0, 100));
}

TEST_F(Mixdowns, RequestsAtOnceForOneMixWaitForItsOneBuild) {
  source("s", "sine=frequency=440:sample_rate=48000:duration=4");
  const std::string id = timeline({{.id = "c", .track = "a1", .src = "s", .at = 0, .len = 100}});
  testdir::NotedProgram ffmpeg(tmp / "noted", "ffmpeg", testing::FFmpegPath());
  std::vector<server::testing::Reply> replies(3);
  {
    // The jthreads join as this block ends, so the replies are complete before they are checked.
    // Each thread writes its own element of a vector that no longer grows, so they need no lock
    // and no reference goes stale.
    std::vector<std::jthread> askers;
    for (auto& r : replies)
      askers.emplace_back([&] { r = get("/api/timelines/" + id + "/mixdown"); });
  }
  for (const auto& r : replies) {
    ASSERT_EQ(r.result_int(), 200) << r.body();
    EXPECT_EQ(r.body(), replies[0].body());
  }
  // The check for the file is made under the path's lock, so whichever request comes first builds
  // and the others find the result. Without the lock each could miss the file and encode into the
  // same part file.
  EXPECT_EQ(aacRuns(ffmpeg), 1);
}

TEST_F(Mixdowns, AProposalMixesItsOwnCut) {
  source("s", "sine=frequency=440:sample_rate=48000:duration=6");
  const std::string id = timeline({{.id = "c", .track = "a1", .src = "s", .at = 0, .len = 50}});
  engine::Op move;
  ASSERT_TRUE(
      jsonform::fromJSON(nlohmann::json{{"op", "move"}, {"clip", "c"}, {"at", 50}}.dump(), move));
  // The move is kept as a proposal: the live timeline still has its clip at 0, and one id gives
  // two mixes.
  auto begun = e->Begin(id, "Later", "agent", "r1", {move}, false, "");
  ASSERT_TRUE(begun) << begun.error().message();

  auto live = get("/api/timelines/" + id + "/mixdown");
  auto proposed = get("/api/timelines/" + id + "/mixdown?proposal=" + begun->id);
  ASSERT_EQ(live.result_int(), 200) << live.body();
  ASSERT_EQ(proposed.result_int(), 200) << proposed.body();
  const auto now = Samples(kept(live, "live.m4a"));
  const auto later = Samples(kept(proposed, "proposed.m4a"));
  EXPECT_NEAR(double(now.size()) / 48000, 2.0, 1 / fps);
  // The length is the furthest clip end: 50 + 50 = 100 frames, 4 s, against 0 + 50 for the live
  // cut.
  EXPECT_NEAR(double(later.size()) / 48000, 4.0, 1 / fps);
  // The proposal's clip starts two seconds in.
  EXPECT_LT(Rms(later, 0.1, 1.9), 0.001);
  // The windows keep 0.1 s off the clip's edges, where the codec may smear the sound.
  EXPECT_GT(Rms(later, 2.1, 3.9), 0.04);
}

TEST_F(Mixdowns, ARampedClipsSoundFollowsItsPicture) {
  // Two seconds of tone, then silence: at twice the speed the tone ends
  // where the picture reaches source frame 50, at 1 s.
  source("s", "sine=frequency=440:sample_rate=48000:duration=2,apad=whole_dur=6");
  engine::Clip c{.id = "c", .track = "a1", .src = "s", .at = 0, .len = 50};
  // A single key holds the speed at 2 throughout, so the clip's 50 frames reach source frame 100,
  // at 4 s. The padding to 6 s keeps that within the file.
  c.anim["speed"] = {{.f = 0, .v = 2}};
  const std::string id = timeline({c});
  auto r = get("/api/timelines/" + id + "/mixdown");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  const auto s = Samples(kept(r, "ramped.m4a"));
  EXPECT_NEAR(double(s.size()) / 48000, 2.0, 1 / fps);
  EXPECT_NEAR(SoundEnds(s, 0.05f), 1.0, 1 / fps);
  // The pitch stays at 440 Hz because the grains are moved, not resampled. Playing the source
  // twice as fast would give 880.
  EXPECT_NEAR(PeakHz(s, 0.5, 0.75), 440, 5);
  // A new iterator stands on the folder's first entry. A WAV there shows that the mix took its
  // sound from RampSound.
  EXPECT_EQ(fs::directory_iterator(e->Dir() + "/cache/ramps")->path().extension(), ".wav");
}

TEST_F(Mixdowns, NoTimelineASoundThatCantBeMadeAndNoClips) {
  std::ofstream(e->Dir() + "/cache/broken.wav") << "no sound here";
  e->AddSources({.id = "b1", .name = "Media"},
                {{.id = "broken", .frames = 250, .fps = fps, .audio = "cache/broken.wav"}});
  engine::Clip c{.id = "c", .track = "a1", .src = "broken", .at = 0, .len = 50};
  // The keyed speed has the source decoded while the sound graph is made, before the mix itself
  // runs.
  c.anim["speed"] = {{.f = 0, .v = 2}};
  const std::string ramped = timeline({c});
  const std::string empty = timeline({});

  auto none = get("/api/timelines/nope/mixdown");
  EXPECT_EQ(none.result_int(), 404);
  EXPECT_EQ(none.body(), "{\"error\":\"no such timeline\"}\n");

  auto failed = get("/api/timelines/" + ramped + "/mixdown");
  // A failure of the graph is answered with 422, one of the mix's own FFmpeg run with 500.
  EXPECT_EQ(failed.result_int(), 422);
  const std::string said = nlohmann::json::parse(failed.body())["error"];
  // SoundGraph's words name the clip and RampSound's follow. The rest comes from the failed read,
  // so only the start is compared.
  EXPECT_TRUE(said.starts_with("the sound of the speed ramp of clip c: the sound of a ramp: "))
      << said;

  // Nothing to hear and no length: a file without samples, made at once
  // rather than a null source run without end.
  auto silent = get("/api/timelines/" + empty + "/mixdown");
  ASSERT_EQ(silent.result_int(), 200) << silent.body();
  // An MP4 file has its header boxes even without samples, so it isn't empty. The upper bound
  // catches a silence that was encoded at length.
  EXPECT_GT(silent.body().size(), 0u);
  EXPECT_LT(silent.body().size(), 4096u);
}

}  // namespace
}  // namespace tulvo::audiofx
