/*
 * Checks which sound files the sound graph reads for three sources: one whose original is there,
 * one whose original is lost, and one whose sound lies outside the project folder. The files are
 * read back from the graph's input arguments, once for the proxies and once for full quality.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/jobs/sound_graph.h"

namespace tulvo::jobs {
namespace {

// The sound files of a real project: its own under its folder, the
// originals for full quality where they are still found.
struct SoundFiles : server::testing::HostFixture {};

TEST_F(SoundFiles, FullQualityReadsTheOriginalsThatAreStillThere) {
  auto p = open("proj", "p1", "Sound");
  ASSERT_TRUE(p);
  auto e = p->Eng.load();
  const std::string original = tmp / "camera.wav";
  std::ofstream(original) << "x";
  e->AddSources({.id = "b1", .name = "Media"},
                {{.id = "kept",
                  .frames = 100,
                  .fps = 25,
                  .audio = "cache/kept.m4a",
                  .imported = true,
                  .original = original},
                 {.id = "gone",
                  .name = "Gone",
                  .frames = 100,
                  .fps = 25,
                  .audio = "cache/gone.m4a",
                  .imported = true,
                  .original = tmp / "lost.wav"},
                 {.id = "outside", .frames = 100, .fps = 25, .audio = "../elsewhere.wav"}});
  auto t = std::make_shared<engine::Timeline>();
  // At 25 frames a second the three clips follow each other and fill frames 0 to 75, so the ask
  // below reaches each of them.
  t->fps = 25;
  t->tracks = {{.id = "a1", .kind = "audio"}};
  t->clips = {{.id = "k", .track = "a1", .src = "kept", .at = 0, .len = 25},
              {.id = "g", .track = "a1", .src = "gone", .at = 25, .len = 25},
              {.id = "o", .track = "a1", .src = "outside", .at = 50, .len = 25}};
  auto files = [&](bool full) {
    auto g = SoundGraph(p->View, e, t, {.from = 0, .to = 75, .full = full}, {});
    EXPECT_TRUE(g) << g.error().message();
    std::vector<std::string> out;
    // A file is the argument right after "-i", so the loop starts at 1 and looks back; seek and
    // length arguments are passed over.
    for (size_t i = 1; g && i < g->inputs.size(); ++i)
      if (g->inputs[i - 1] == "-i") out.push_back(g->inputs[i]);
    return out;
  };
  const std::string dir = e->Dir();
  // A sound file named outside the project folder is never read.
  EXPECT_EQ(files(false),
            (std::vector<std::string>{dir + "/cache/kept.m4a", dir + "/cache/gone.m4a"}));
  // The lost original falls back to its cached sound and isn't an error.
  EXPECT_EQ(files(true), (std::vector<std::string>{original, dir + "/cache/gone.m4a"}));
  // Only "Gone" is named: the first source's original is found, and the third isn't imported.
  EXPECT_EQ(SoundFromProxy(p->View, e, *t, 0, 75), std::vector<std::string>{"Gone"});
}

}  // namespace
}  // namespace tulvo::jobs
