/*
 * Checks how nested timelines are drawn into plate files and how their compound sources follow.
 * The fixture tests nest clips in a timeline, take the compound source standing for it, and mostly
 * run refresh and then look at two results: the files under cache/compound/ and the source as the
 * engine now holds it. Expected file names are worked out from the timeline's signature, so an
 * edit must change both. Other tests cover sources that hold each other, an engine swapped out
 * during drawing, and the watch that refreshes by itself.
 */
#include "internal/server/picture/compounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/engine/edit/op.h"
#include "internal/osproc/run.h"
#include "internal/server/picture/comp_fixture_test.h"

namespace tulvo::picture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ClipOf;
using testing::kH;
using testing::kW;

// The first frame of a video as rgb24 bytes.
std::string firstFrame(const std::string& path) {
  // The output has no header, just width × height × 3 bytes. A failed run is recorded but does not
  // end the test, so a caller checks the size before indexing into it.
  auto ran = osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                            {"-v", "error", "-nostdin", "-i", path, "-frames:v", "1", "-f",
                             "rawvideo", "-pix_fmt", "rgb24", "-"});
  EXPECT_TRUE(ran.status) << ran.status.error().message();
  return ran.output;
}

// Gives "width,height,frames" and a newline. With -count_frames the frames are decoded and
// counted, not taken from what the container claims.
std::string probe(const std::string& path) {
  auto ran =
      osproc::Output({}, osproc::ProbeTime, "ffprobe",
                     {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                      "stream=width,height,nb_read_frames", "-of", "csv=p=0", path});
  EXPECT_TRUE(ran.status) << ran.status.error().message();
  return ran.output;
}

// The order of the members matters: the server points into the project and the compounds hold on
// to the server, so each is built after what it uses and destroyed before it.
struct CompoundClips : ::testing::Test {
  testing::Project project;
  server::Server s{&project.host, project.proj.get()};
  Compounds compounds{s};
  engine::Engine& e = *project.eng;

  // A nested timeline of the clips and the compound source standing for it.
  std::pair<std::string, engine::Source> nest(std::vector<engine::Clip> clips) {
    auto t = e.NewTimelineFrom("Nested", *project.Timeline(std::move(clips)));
    auto src = e.AsSource(t->id);
    EXPECT_TRUE(src) << src.error().message();
    return {t->id, *src};
  }
  // The static copy keeps the returned reference alive after the call, but the next call replaces
  // it, so a reference from an earlier call must not be used after that. The id must be among the
  // engine's sources.
  const engine::Source& source(const std::string& id) {
    static engine::Sources keep;
    keep = e.Src();
    return *keep.find(id);
  }
  // Half size leaves a border around the clip, so one picture has opaque pixels in its middle and
  // empty ones in its corners.
  static engine::Clip halfSize(engine::Clip c) {
    engine::Layer l;
    l.opacity = 1;
    l.scale = 0.5;
    c.layer = l;
    return c;
  }
};

TEST_F(CompoundClips, APlateHoldsTheColourOverItsAlphaAndTheSourceTakesItIn) {
  auto [tl, src] = nest({halfSize(ClipOf("r", "v1", "red", 0, 10))});
  ASSERT_TRUE(compounds.refresh({}, project.eng, src.id));
  std::set<std::string> seen;
  const std::string name = PlateName(Signature(e, tl, seen));
  const std::string rel = "cache/compound/" + src.id + "/" + name + ".mp4";
  const std::string plate = e.Dir() + "/" + rel;
  const engine::Source& got = source(src.id);
  EXPECT_EQ(got.frames, 10);
  ASSERT_EQ(got.media.size(), 1u);
  EXPECT_EQ(got.media[0].url, rel);
  EXPECT_EQ(got.audio, "") << "no sound is made until the render jobs make it";
  EXPECT_EQ(probe(plate), fmt::format("{},{},10\n", kW, 2 * kH));

  const std::string rgb = firstFrame(plate);
  ASSERT_EQ(rgb.size(), size_t(kW) * kH * 2 * 3);
  // Rows from kH on are the alpha half, so the alpha of the picture's pixel (2, 2) is at (2, kH +
  // 2). The bounds are loose because the colours have been through video encoding.
  auto px = [&](int x, int y) {
    return reinterpret_cast<const unsigned char*>(&rgb[(size_t(y) * kW + x) * 3]);
  };
  EXPECT_GT(px(kW / 2, kH / 2)[0], 200) << "the colour is on top";
  EXPECT_LT(px(kW / 2, kH / 2)[1], 60);
  EXPECT_LT(px(2, 2)[0], 30);
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(px(kW / 2, kH + kH / 2)[k], 230) << "opaque is white below";
    EXPECT_LT(px(2, kH + 2)[k], 25) << "empty is black below";
  }

  // Nothing changed: the plate is not made again, even when it is gone.
  fs::remove(plate);
  ASSERT_TRUE(compounds.refresh({}, project.eng, src.id));
  EXPECT_FALSE(fs::exists(plate));

  // A change makes a new plate and drops the older files.
  std::ofstream(e.Dir() + "/cache/compound/" + src.id + "/older.mp4") << "old";
  // Five frames put in at 10 lengthen the timeline from 10 to 15 and give it a new revision, hence
  // another signature and plate name.
  engine::Op grow;
  grow.op = "insert";
  grow.src = "red";
  grow.at = 10;
  grow.len = 5;
  grow.v = "v1";
  grow.a = "-";
  auto applied = e.Apply(tl, engine::Request{.ops = {grow}});
  ASSERT_TRUE(applied);
  ASSERT_EQ(applied->status, engine::Outcome::ok) << applied->error;
  ASSERT_TRUE(compounds.refresh({}, project.eng, src.id));
  std::vector<std::string> files;
  for (const auto& f : fs::directory_iterator(e.Dir() + "/cache/compound/" + src.id))
    files.push_back(f.path().filename().string());
  // Signature records the timelines it meets in this set, and one already there adds only a +, so
  // a leftover entry would spoil the expected name.
  seen.clear();
  EXPECT_EQ(files, std::vector<std::string>{PlateName(Signature(e, tl, seen)) + ".mp4"});
  EXPECT_EQ(source(src.id).frames, 15);
}

TEST_F(CompoundClips, TheSoundGoesThroughTheRenderJobsGraph) {
  // Stands in for the render jobs: it returns FFmpeg's input arguments and a filter graph ending
  // in [aout]. Silence will do, since only the range asked for and the file made are checked.
  compounds.SoundGraph = [](const server::Server&, std::shared_ptr<engine::Engine>,
                            std::shared_ptr<const engine::Timeline>, int64_t from,
                            int64_t to) -> errs::Result<SoundInputs> {
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 5);
    return SoundInputs{{"-f", "lavfi", "-t", "0.2", "-i", "anullsrc=r=48000:cl=stereo"},
                       "[0:a]anull[aout]"};
  };
  auto [tl, src] = nest({ClipOf("r", "v1", "red", 0, 5)});
  ASSERT_TRUE(compounds.refresh({}, project.eng, src.id));
  const engine::Source& got = source(src.id);
  EXPECT_TRUE(got.audio.ends_with(".m4a")) << got.audio;
  EXPECT_TRUE(fs::is_regular_file(e.Dir() + "/" + got.audio));
}

TEST_F(CompoundClips, AnEmptyNestedTimelineMakesNoFiles) {
  auto [tl, src] = nest({});
  ASSERT_TRUE(compounds.refresh({}, project.eng, src.id));
  const engine::Source& got = source(src.id);
  // A timeline without clips still counts as one frame long.
  EXPECT_EQ(got.frames, 1);
  EXPECT_EQ(got.media, src.media) << "the source keeps its plate";
  const fs::path folder = e.Dir() + "/cache/compound/" + src.id;
  // is_empty throws on a missing path, so this also demands that the folder itself was made.
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(CompoundClips, AnIdThatIsNoPlainNameGetsNoFolder) {
  auto [tl, src] = nest({ClipOf("r", "v1", "red", 0, 2)});
  // Joined to cache/compound, "../away" would land in cache/away and "a/b" inside
  // cache/compound/a, the two places looked at below.
  for (std::string id : {"../away", "a/b", ".."}) {
    engine::Source bad = src;
    bad.id = id;
    // The source is really added, so the refusal is not merely that of an unknown id.
    e.AddSources(engine::Bin{.id = "odd", .name = "Odd"}, {bad});
    auto st = compounds.refresh({}, project.eng, id);
    EXPECT_FALSE(st) << id;
  }
  EXPECT_FALSE(fs::exists(e.Dir() + "/cache/away"));
  EXPECT_FALSE(fs::exists(e.Dir() + "/cache/compound/a"));
}

TEST_F(CompoundClips, ACompoundDrawsLiveAndOneHoldingItselfFailsInsteadOfLooping) {
  auto [tl, src] = nest({halfSize(ClipOf("r", "v1", "red", 0, 10))});
  // No refresh has run for this source, so there is no plate yet to draw from.
  auto comp = project.Make({ClipOf("c", "v1", src.id, 0, 10)});
  auto canvas = comp->Frame({}, 3);
  ASSERT_TRUE(canvas) << canvas.error().message();
  EXPECT_GT(testing::At(*canvas, kW / 2, kH / 2)[0], 0.9);
  EXPECT_LT(testing::At(*canvas, 1, 1)[0], 0.05);

  // b holds a (the next timeline made), and a holds b.
  auto [tb, b] = nest({ClipOf("r", "v1", "red", 0, 4), ClipOf("y", "v2", "tl_tl3", 0, 4)});
  auto [ta, a] = nest({ClipOf("x", "v1", b.id, 0, 4)});
  // The clip in b was given this id before a existed. Were the guess wrong, the two would not hold
  // each other and the checks below would prove nothing.
  ASSERT_EQ(a.id, "tl_tl3");
  std::set<std::string> seen;
  EXPECT_EQ(Signature(e, ta, seen),
            fmt::format("{}.{}.4+{}.{}.4+", ta, e.Get(ta)->rev, tb, e.Get(tb)->rev))
      << "a's second appearance adds + and nothing";

  auto looped = project.Make({ClipOf("c", "v1", a.id, 0, 4)});
  auto frame = looped->Frame({}, 2);
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().message(), "compound clips nest too deep, or hold each other");
  auto st = compounds.refresh({}, project.eng, a.id);
  ASSERT_FALSE(st) << "the plate can't be drawn, but the refresh returns";
  EXPECT_EQ(st.error().message(), "compound clips nest too deep, or hold each other");
}

TEST_F(CompoundClips, APlateStopsWhenTheProjectsEngineIsReplaced) {
  // 20 clips of 250 frames make 5000, meant to keep the drawing busy well past the 300 ms after
  // which the engine is taken away.
  std::vector<engine::Clip> clips;
  for (int i = 0; i < 20; ++i)
    clips.push_back(ClipOf("r" + std::to_string(i), "v1", "red", i * 250, 250));
  auto [tl, src] = nest(std::move(clips));
  std::jthread parks([&] {
    std::this_thread::sleep_for(300ms);
    project.proj->Eng.store(nullptr);
  });
  const auto from = std::chrono::steady_clock::now();
  // The stop token passed is empty and can never be stopped, so a cancelled status has to come
  // from the swapped engine.
  errs::Status st = compounds.refresh({}, project.eng, src.id);
  // Joined before the engine is put back, or the late store of null could undo that. The reference
  // e stays valid throughout because project.eng still owns the engine.
  parks.join();
  project.proj->Eng.store(project.eng);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind(), errs::Kind::cancelled) << st.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - from, 20s);
  EXPECT_TRUE(fs::is_empty(e.Dir() + "/cache/compound/" + src.id)) << "no part file is left";
}

TEST(PlateName, DotsAndPlusesTurnAndALongNameIsItsHash) {
  EXPECT_EQ(PlateName("tl1.3.250+tl2.0.10+"), "tl1_3_250-tl2_0_10-");
  const std::string a70(70, 'a');
  // 2 + 70 + 8 characters make exactly 80, the longest name kept readable. The next one has 88 and
  // becomes 16 hex digits; that value is pinned, as another hash would rename such plates.
  EXPECT_EQ(PlateName("tl" + a70 + ".12.25+t"), "tl" + a70 + "_12_25-t") << "80 characters stay";
  EXPECT_EQ(PlateName("tl" + a70 + ".12.250+tlb.3.10"), "cea8f0bb88daad1e");
}

TEST_F(CompoundClips, TheWatchRefreshesAfterEditsSettleAndEndsWithItsStop) {
  auto [tl, src] = nest({ClipOf("r", "v1", "red", 0, 3)});
  std::jthread watch([&](std::stop_token stop) { compounds.Watch(stop, project.eng); });
  // Gives the watch time to start, so that the edit happens while it is running.
  std::this_thread::sleep_for(100ms);
  engine::Op grow;
  grow.op = "insert";
  grow.src = "red";
  grow.at = 3;
  grow.len = 2;
  grow.v = "v1";
  grow.a = "-";
  ASSERT_TRUE(e.Apply(tl, engine::Request{.ops = {grow}}));
  const auto by = std::chrono::steady_clock::now() + 30s;
  // Polls until the length is 3 + 2 = 5, leaving as soon as it is; after 30 s the check below
  // reports the failure.
  while (source(src.id).frames != 5 && std::chrono::steady_clock::now() < by)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(source(src.id).frames, 5);
  const auto asked = std::chrono::steady_clock::now();
  watch.request_stop();
  // Joined by hand rather than by the destructor, so the time the watch takes to notice its stop
  // can be measured.
  watch.join();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
}

}  // namespace
}  // namespace tulvo::picture
