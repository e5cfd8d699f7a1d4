/*
 * Tests the effect table, the listing, the making of files and the bring-in on a real host with
 * its own data folder. The effects are really synthesised, and the lengths checked come from the
 * sizes of the files written under sfx/v1. The fixture opens one project before each of its tests;
 * the tests then go through its server view, or through the registry's None view where no project
 * may be open.
 */
#include "internal/server/audiofx/sfx_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/audio/sfx_blocks.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/services.h"

namespace tulvo::audiofx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A real host on a fresh data folder with an open project, its imports
// and the op runner's bring-in as at start-up.
struct Library : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  void SetUp() override {
    // The service maker is set before the base set-up runs, and the project is opened after the op
    // runner's start-up, which fills the bring-in that SfxSource needs.
    h.Near.MakeServices = server::MakeServices;
    HostFixture::SetUp();
    oprun::StartUp();
    p = open("proj", "p1", "Demo");
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to use a null
    // project.
    ASSERT_TRUE(p);
  }
  const server::Server& s() const { return p->View; }
  std::vector<std::string> ids(const json& list) const {
    std::vector<std::string> out;
    for (const json& row : list) out.push_back(row["id"]);
    return out;
  }
  // Counted before and after a call to show whether it imported anything.
  size_t sources() const { return p->View.Engine()->Project()->sources.size(); }
};

TEST(SfxLib, HoldsTwentySixEffectsByTheirIds) {
  const auto& lib = sfxLib();
  ASSERT_EQ(lib.size(), 26u);
  std::set<std::string> seen;
  for (const SfxDef& d : lib) {
    // The insert reports false for an id already seen, so a duplicate fails here by name.
    EXPECT_TRUE(seen.insert(d.ID).second) << d.ID;
    // Compares addresses, not contents: the lookup must give the table's own entry, not a copy or
    // an earlier one with the same id.
    EXPECT_EQ(SfxNamed(d.ID), &d);
  }
  EXPECT_EQ(lib.front().ID, "whoosh_fast");
  EXPECT_EQ(lib.back().ID, "rumble");
  // The lookup takes case into account and wants the whole id; "whoosh" is a kind and the start of
  // several ids, but no id itself.
  EXPECT_EQ(SfxNamed("Whoosh_fast"), nullptr);
  EXPECT_EQ(SfxNamed("whoosh"), nullptr);
}

TEST_F(Library, AnEmptyQueryListsEveryEffectByKindWithItsLength) {
  const json list = SfxList(s(), "", 30);
  // By kind, each kind in the library's order, every length read off the
  // file made for it.
  struct Want {
    const char* id;
    double secs;
  } want[] = {
      {"rumble", 6},          {"shutter", 0.25},     {"clap", 0.35},       {"heartbeat", 1.3},
      {"glitch", 0.55},       {"glitch_short", 0.2}, {"static", 1},        {"zap", 0.45},
      {"impact", 1.4},        {"impact_heavy", 3},   {"sub_drop", 2.2},    {"boom", 3.2},
      {"kick_808", 1.6},      {"braam", 3.4},        {"riser", 2},         {"riser_long", 4},
      {"reverse_swell", 1.5}, {"pop", 0.16},         {"click", 0.05},      {"tick", 0.08},
      {"ding", 1.8},          {"type", 0.07},        {"whoosh_fast", 0.6}, {"whoosh_slow", 1.5},
      {"swish", 0.3},         {"whoosh_hit", 1.5},
  };
  ASSERT_EQ(list.size(), std::size(want));
  for (size_t i = 0; i < list.size(); ++i) {
    const json& row = list[i];
    EXPECT_EQ(row["id"], want[i].id);
    // Exact equality holds for these doubles because the listing rounds to hundredths: 55 / 100
    // gives the same double as the literal 0.55.
    EXPECT_EQ(row["length_s"], want[i].secs) << want[i].id;
    // Worked out from whole samples in the same order as the listing does it, then cut: pop's 7680
    // samples / 48000 * 30 is 4.8, so 4 frames.
    EXPECT_EQ(row["length_frames"], int64_t(double(audio::samples(want[i].secs)) / 48000 * 30))
        << want[i].id;
    const SfxDef* d = SfxNamed(want[i].id);
    ASSERT_TRUE(d);
    EXPECT_EQ(row["kind"], d->Kind);
    EXPECT_EQ(row["sounds"], d->Doc);
    EXPECT_EQ(row["hit_s"], d->Hit);
    EXPECT_FALSE(row.contains("source"));
    // Listing alone has made the file, since the length is read from it.
    EXPECT_TRUE(fs::exists(fs::path(h.App) / "sfx" / "v1" / (d->ID + ".wav")));
  }
}

TEST_F(Library, MatchesEveryWordOfTheQueryInAnyCase) {
  // Extra spaces, the tab and the capitals must not matter, and both words must be found: other
  // whooshes lack "hit", and other hits lack "whoosh".
  EXPECT_EQ(ids(SfxList(s(), "  Whoosh \t HIT ", 30)), std::vector<std::string>{"whoosh_hit"});
  // One word found in the id, the kind or the words.
  EXPECT_EQ(ids(SfxList(s(), "hit", 30)),
            (std::vector<std::string>{"glitch_short", "zap", "impact", "impact_heavy",
                                      "reverse_swell", "whoosh_hit"}));
  // Found through the kind alone, as none of these three has the word in its id or its
  // description.
  EXPECT_EQ(ids(SfxList(s(), "FOLEY", 30)),
            (std::vector<std::string>{"shutter", "clap", "heartbeat"}));
  // One unmatched word is enough to drop an effect that matches the others.
  EXPECT_TRUE(SfxList(s(), "whoosh kazoo", 30).empty());
  // Only what was listed got its file.
  EXPECT_FALSE(fs::exists(fs::path(h.App) / "sfx" / "v1" / "rumble.wav"));
}

TEST_F(Library, TellsLengthsAndHitsInFramesOfTheRate) {
  // The two figures are rounded differently on purpose of the listing's rule: a length leaves out
  // a frame that is only partly filled, while a hit goes to the nearest frame.
  const json row = SfxList(s(), "whoosh_hit", 25)[0];
  EXPECT_EQ(row["length_s"], 1.5);
  EXPECT_EQ(row["length_frames"], 37);  // 37.5, the fraction dropped
  EXPECT_EQ(row["hit_s"], 0.5);
  EXPECT_EQ(row["hit_frame"], 13);  // 12.5, away from zero
  const json fast = SfxList(s(), "whoosh_fast", 24)[0];
  EXPECT_EQ(fast["length_frames"], 14);  // 14.4
  EXPECT_EQ(fast["hit_frame"], 8);       // 7.68
}

TEST_F(Library, MakesAFileOnceAndBringsItInOnce) {
  const SfxDef& pop = *SfxNamed("pop");
  auto path = sfxFile(s(), pop);
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, (fs::path(h.App) / "sfx" / "v1" / "pop.wav").string());
  // A 44-byte header, then four bytes for each stereo sample pair: 0.16 s at 48000 is 7680 pairs,
  // so 30764 bytes in all.
  EXPECT_EQ(fs::file_size(*path), 44u + 4 * 7680);
  // A file there is used as it is.
  std::ofstream(*path, std::ios::app) << "kept";
  // The four bytes just added would be gone if this call wrote the file anew.
  ASSERT_TRUE(sfxFile(s(), pop));
  EXPECT_EQ(fs::file_size(*path), 44u + 4 * 7680 + 4);
  // With the marked file gone, the bring-in below has to make it again at the same path.
  fs::remove(*path);

  auto src = SfxSource(s(), pop);
  ASSERT_TRUE(src) << src.error().message();
  auto e = p->View.Engine();
  const engine::Source* made = e->Src().find(*src);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->original, *path);
  EXPECT_GT(made->frames, 0);
  // Taken once, so that the iterators compared below belong to one project object.
  const auto project = e->Project();
  auto bin = std::find_if(project->bins.begin(), project->bins.end(),
                          [](const engine::Bin& b) { return b.id == "sfx"; });
  ASSERT_NE(bin, project->bins.end());
  EXPECT_EQ(bin->name, "Sound effects");
  EXPECT_EQ(bin->sources, std::vector<std::string>{*src});

  // Again: the same source, no new import; the listing names it.
  const size_t before = sources();
  auto again = SfxSource(s(), pop);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *src);
  EXPECT_EQ(sources(), before);
  // The listing recognises the source by the folder and name of its original file.
  EXPECT_EQ(SfxList(s(), "pop", 30)[0]["source"], *src);
  // Listing click makes its file, but a file in the library folder is no source until it is
  // brought in.
  EXPECT_FALSE(SfxList(s(), "click", 30)[0].contains("source"));
}

TEST_F(Library, NeedsAnOpenProjectToBringIn) {
  // The entry exists and could be made; what fails is the lack of a project to put it in, and that
  // comes back as an error result.
  auto r = SfxSource(h.Reg.None->View, *SfxNamed("click"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "no project is open");
  // Listing needs none.
  EXPECT_EQ(SfxList(h.Reg.None->View, "click", 30).size(), 1u);
}

TEST_F(Library, ListsALengthOfNothingWhenTheFileCannotBeMade) {
  // The data folder's sfx is a file, so no folder can be made in it.
  std::ofstream(fs::path(h.App) / "sfx") << "not a folder";
  // "tick" is also found in pop's "stickers", click's "ticking" and ding's text, so "timer" is
  // what narrows the list to one row.
  const json list = SfxList(s(), "tick timer", 30);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["length_s"], 0);
  EXPECT_EQ(list[0]["length_frames"], 0);
  EXPECT_EQ(list[0]["hit_frame"], 0);  // 0.06
  // The listing hides this failure behind a length of 0, while the calls that must hand over a
  // file or a source report it.
  EXPECT_FALSE(sfxFile(s(), *SfxNamed("tick")));
  auto src = SfxSource(s(), *SfxNamed("tick"));
  EXPECT_FALSE(src);
  // The failure comes before any import, so the project is left without a new source.
  EXPECT_EQ(sources(), 0u);
}

}  // namespace
}  // namespace tulvo::audiofx
