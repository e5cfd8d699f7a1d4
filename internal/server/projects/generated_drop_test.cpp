/*
 * Checks on a real engine and real files what dropping generated media removes and what it leaves.
 * Set-up makes the files, opens the project, puts g3 on a timeline and begins a proposal; each
 * test then drops media and looks at both the sources and the disk.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/server/projects/artist_fixture_test.h"
#include "internal/server/projects/generated_media.h"
#include "internal/testdir/testdir.h"

namespace tulvo::projects {
namespace {

namespace fs = std::filesystem;
using testing::ProjectView;

// A project with generated sources g1, g2 and g3 (a clip of tl1 uses g3),
// each with its file in Media/Generated and its cache folder, and g4 whose
// file is the artist's own and whose poster names a folder outside cache/.
struct GeneratedDrop : ::testing::Test {
  testdir::TempDir dir{"tulvo-drop"};
  ProjectView view;
  std::shared_ptr<engine::Engine> e;
  std::string proposal;

  std::string file(const std::string& rel) { return dir / rel; }
  void touch(const std::string& rel) {
    fs::create_directories(fs::path(file(rel)).parent_path());
    std::ofstream(file(rel)) << "x";
  }
  engine::Source source(const std::string& id, const std::string& original,
                        const std::string& poster) {
    engine::Source src;
    src.id = id;
    src.name = id;
    src.frames = 125;
    src.fps = 25;
    src.original = original;
    src.poster = poster;
    src.media.push_back({.key = "v1", .kind = "video", .url = poster});
    return src;
  }

  void SetUp() override {
    engine::Project p;
    p.id = "p1";
    p.name = "Drop";
    p.fps = 25;
    p.w = 1920;
    p.h = 1080;
    for (const char* id : {"g1", "g2", "g3"}) {
      const std::string png = std::string(kGeneratedFolder) + "/" + id + ".png";
      touch(png);
      touch(std::string("cache/") + id + "/poster.jpg");
      p.sources.push_back(source(id, file(png), std::string("cache/") + id + "/poster.jpg"));
    }
    touch("Media/mine.png");
    // The poster's text begins with "cache/" but normalises to "Media/mine.png", so taking its
    // folder for a cache would delete Media with everything in it.
    p.sources.push_back(source("g4", "Media/mine.png", "cache/../Media/mine.png"));
    auto opened = engine::Engine::Open(std::move(p), {}, dir.path);
    ASSERT_TRUE(opened) << opened.error().message();
    e = std::shared_ptr<engine::Engine>(std::move(*opened));
    // view.S() reaches the engine through this pointer, so the functions under test change the
    // same project that e looks at.
    view.proj.Eng.store(e);

    auto tl = e->NewTimeline("One", "");
    ASSERT_TRUE(tl) << tl.error().message();
    // The clip keeps g3 in use, which is what makes RemoveSources refuse it in both tests.
    engine::Op insert;
    insert.op = "insert";
    insert.src = "g3";
    insert.len = 25;
    insert.a = "-";
    engine::Request req;
    req.ops = {insert};
    auto applied = e->Apply((*tl)->id, req);
    ASSERT_TRUE(applied && applied->status == engine::Outcome::ok);
    auto begun = e->Begin((*tl)->id, "Titles", "agent", "r1", {}, false, "");
    ASSERT_TRUE(begun) << begun.error().message();
    proposal = begun->id;
  }
  void TearDown() override { e->Close(); }

  // The sources returned by Src() live until the end of the expression, long enough to compare the
  // pointer found in them.
  bool holds(const std::string& id) { return e->Src().find(id) != nullptr; }
};

TEST_F(GeneratedDrop, AProposalsMediaGoExceptWhatATimelineUses) {
  // Each id takes another way through the loop: g1 loses source, file and cache, g3 is refused, g4
  // is removed and counted though its file stays, and "gone" names no source.
  e->AddMedia(proposal, {"g1", "g3", "g4", "gone"});
  EXPECT_EQ(DropGenerated(view.S(), proposal), 2) << "g1 and g4; g3 is in use";

  EXPECT_FALSE(holds("g1"));
  EXPECT_FALSE(fs::exists(file("Media/Generated/g1.png")));
  EXPECT_FALSE(fs::exists(file("cache/g1")));

  EXPECT_TRUE(holds("g3"));
  EXPECT_TRUE(fs::exists(file("Media/Generated/g3.png")));
  EXPECT_TRUE(fs::exists(file("cache/g3/poster.jpg")));

  EXPECT_FALSE(holds("g4"));
  EXPECT_TRUE(fs::exists(file("Media/mine.png"))) << "only files in the generated folder go";
  EXPECT_TRUE(fs::exists(file("Media"))) << "and only cache folders inside cache/";

  EXPECT_TRUE(holds("g2"));
  // The proposal still lists its media, but g1 and g4 are no longer found and g3 is refused again,
  // so the count is 0.
  EXPECT_EQ(DropGenerated(view.S(), proposal), 0) << "nothing left to drop";
  EXPECT_EQ(DropGenerated(view.S(), "p404"), 0);
}

TEST_F(GeneratedDrop, AScriptsMediaGoWithTheirFilesAndCaches) {
  touch("Media/Generated/Waiting.png");
  touch("Media/keep.mov");
  // "waiting" and "outside" are not in the project, so only their paths decide. The second begins
  // with the generated folder as text but leads to Media/keep.mov, which has to survive.
  DropMade(view.S(), {{"g2", file("Media/Generated/g2.png")},
                      {"g3", file("Media/Generated/g3.png")},
                      {"waiting", file("Media/Generated/Waiting.png")},
                      {"outside", file("Media/Generated/../keep.mov")}});
  EXPECT_FALSE(holds("g2"));
  EXPECT_FALSE(fs::exists(file("Media/Generated/g2.png")));
  EXPECT_FALSE(fs::exists(file("cache/g2")));
  EXPECT_TRUE(holds("g3")) << "a timeline uses it";
  EXPECT_TRUE(fs::exists(file("Media/Generated/g3.png")));
  EXPECT_FALSE(fs::exists(file("Media/Generated/Waiting.png")))
      << "a source still waiting to come in is no refusal";
  EXPECT_TRUE(fs::exists(file("Media/keep.mov"))) << "only files in the generated folder go";
  EXPECT_TRUE(holds("g1"));
}

}  // namespace
}  // namespace tulvo::projects
