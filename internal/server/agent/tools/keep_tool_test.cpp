// The keep tool on a real project: the run's proposal or one named variant
// kept onto the timeline, the other variants discarded with the media they
// generated.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/server/agent/tools/tools_fixture_test.h"
#include "internal/server/oprun/real_runners_test.h"
#include "internal/server/projects/generated_media.h"

namespace tulvo::tools {
namespace {

namespace fs = std::filesystem;
using testing::json;

// Uses real runners and the real DropGenerated, so that keep and discard change the engine's
// proposals and the files on disk.
struct KeepTool : testing::ToolsFixture {
  oprun::testing::RealRunners runners;
  void SetUp() override {
    ToolsFixture::SetUp();
    h.Near.DropGenerated = projects::DropGenerated;
  }
  std::vector<std::string> stepTexts(const std::string& run) {
    auto& area = runs::AgentsOf(s);
    // The steps are read under the area's mutex and their texts copied out, so the result can be
    // used after the lock is gone. The run must have been added before.
    std::lock_guard lock(area.Mu);
    std::vector<std::string> out;
    for (const runs::Step& st : area.Find(run)->steps) out.push_back(st.text);
    return out;
  }
};

TEST_F(KeepTool, KeepingOneVariantDiscardsTheOthersAndTheMediaTheyMade) {
  addRun("r1");
  // An edit that names no variant goes to variant "a", as the lookup below confirms; the next edit
  // opens "b" beside it.
  ASSERT_FALSE(ok("edit", {{"ops", {insert(0, 40)}}}, "r1").is_null());
  ASSERT_FALSE(ok("edit", {{"ops", {insert(0, 20)}}, {"variant", "b"}}, "r1").is_null());
  const std::string a = runs::AgentsOf(s).Variant("r1", "a");
  const std::string b = runs::AgentsOf(s).Variant("r1", "b");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());

  // A picture generated for variant a, as the generate route files one.
  const fs::path card = fs::path(e->Dir()) / "Media" / "Generated" / "card.png";
  fs::create_directories(card.parent_path());
  std::ofstream(card) << "png";
  engine::Source generated;
  generated.id = "g1";
  generated.name = "card";
  generated.original = "Media/Generated/card.png";
  e->AddSources(engine::Bin{}, {generated});
  // Ties the source to a's proposal. This link is what lets discarding a remove both the source
  // and its file.
  e->AddMedia(a, {"g1"});

  json kept = ok("keep", {{"action", "keep"}, {"variant", "b"}}, "r1");
  EXPECT_EQ(kept["kept"], b);
  EXPECT_EQ(e->Proposal(b)->status, "kept");
  EXPECT_EQ(e->Proposal(a)->status, "discarded");
  EXPECT_EQ(e->Src().find("g1"), nullptr);
  EXPECT_FALSE(fs::exists(card));
  // Variant a is gone from the run's list as well; the one kept stays.
  EXPECT_EQ(runs::AgentsOf(s).Variants("r1"), (std::map<std::string, std::string>{{"b", b}}));
  EXPECT_EQ(stepTexts("r1").back(), "Kept the proposal");
}

TEST_F(KeepTool, ActionsVariantsAndNothingOpen) {
  addRun("r1");
  EXPECT_EQ(failure("keep", {{"action", "discard"}}, "r1"), "there is no proposal open");
  EXPECT_EQ(failure("keep", {{"action", "keep"}, {"variant", "z"}}, "r1"), "no variant z");
  // Called without a run, so there is nowhere to look up the variant.
  EXPECT_EQ(failure("keep", {{"variant", "a"}}), "no variant a") << "no run has variants";

  ASSERT_FALSE(ok("edit", {{"ops", {insert(0, 40)}}}, "r1").is_null());
  const std::string first = runProposal("r1");
  json discarded = ok("keep", {{"action", "discard"}}, "r1");
  EXPECT_EQ(discarded["discarded"], first);
  // This proposal generated no media, so none is removed.
  EXPECT_EQ(discarded["media_removed"], 0);
  EXPECT_EQ(stepTexts("r1").back(), "Discarded the proposal");

  // Anything but discard keeps, none included.
  ASSERT_FALSE(ok("edit", {{"ops", {insert(0, 30)}}}, "r1").is_null());
  const std::string second = runProposal("r1");
  EXPECT_EQ(ok("keep", json::object(), "r1")["kept"], second);
  // One clip, from the second proposal: the discarded first one left nothing on the timeline.
  EXPECT_EQ(e->Get(tl)->timeline->clips.size(), 1u);
}

}  // namespace
}  // namespace tulvo::tools
