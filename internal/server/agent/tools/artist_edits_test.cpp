/*
 * Plays the artist and the agent on one timeline and checks that ArtistEdits reports only the
 * artist's changes, and each of them once. Order matters throughout, because every call for a
 * known run moves that run's mark, even a call that returns nothing.
 */
#include "internal/server/agent/tools/artist_edits.h"

#include <gtest/gtest.h>

#include "internal/server/agent/tools/mcp_fixture_test.h"

namespace tulvo::tools {
namespace {

using testing::json;

struct ArtistEditsOf : testing::McpFixture {
  void mark(const std::string& name, const std::string& by) {
    engine::Request req;
    req.by = by;
    req.ops = {engine::Op{.op = "marker", .at = 10, .name = name}};
    auto done = s.Engine()->Apply(tl, std::move(req));
    ASSERT_TRUE(done) << done.error().message();
  }
  std::vector<std::string> labels(const std::optional<json>& edits) {
    std::vector<std::string> out;
    if (edits)
      for (const json& st : (*edits)["steps"]) out.push_back(st["label"]);
    return out;
  }
};

TEST_F(ArtistEditsOf, TheArtistsStepsSinceTheLastCallAndNeverTheAgents) {
  // This call already stores a mark at revision 0, so the steps below are still picked by time,
  // now counted from this call.
  EXPECT_FALSE(ArtistEdits(s, "r1")) << "nothing yet";
  mark("Intro", "");
  mark("Agent's", "agent");
  std::optional<json> edits = ArtistEdits(s, "r1");
  ASSERT_TRUE(edits);
  EXPECT_TRUE((*edits)["note"].get<std::string>().starts_with("The artist changed the timeline"));
  ASSERT_EQ((*edits)["steps"].size(), 1u) << *edits;
  const json& step = (*edits)["steps"][0];
  EXPECT_EQ(step["revision"], 1);
  EXPECT_EQ(step["where"], "timeline");
  // The agent's step is left out of the list but still counts in the revision: the artist's is 1,
  // the agent's 2.
  EXPECT_EQ((*edits)["revision"], 2);
  EXPECT_FALSE(ArtistEdits(s, "r1")) << "told once";

  // The artist's undo after the call shows at the next one.
  ASSERT_TRUE(s.Engine()->Undo(tl, ""));
  EXPECT_EQ(labels(ArtistEdits(s, "r1")).size(), 1u);
  EXPECT_FALSE(ArtistEdits(s, "")) << "no run";
  EXPECT_FALSE(ArtistEdits(s, "nobody"));
}

TEST_F(ArtistEditsOf, TheArtistsBatchesOnTheRunsProposal) {
  auto e = s.Engine();
  auto made = e->Begin(tl, "Agent", "agent", "r1",
                       {engine::Op{.op = "marker", .at = 5, .name = "A"}}, false, "");
  ASSERT_TRUE(made) << made.error().message();
  // ArtistEdits finds the proposal through the run, so without this the batches would not be
  // looked at.
  runs::AgentsOf(s).SetProposal("r1", made->id);
  // The artist's edit of what the shown proposal made goes into it.
  ASSERT_EQ(made->made.size(), 1u);
  engine::Request touch{.label = "Artist's touch"};
  touch.ops = {engine::Op{.op = "marker_set", .at = 20, .marker = made->made[0], .name = "B"}};
  ASSERT_TRUE(e->ApplyOver(tl, made->id, touch));
  std::optional<json> edits = ArtistEdits(s, "r1");
  ASSERT_TRUE(edits);
  ASSERT_EQ((*edits)["steps"].size(), 1u) << *edits;
  // The whole object is compared, so a batch must carry no revision. The request named nobody, yet
  // the batch reads as by "you", the name ArtistEdits looks for.
  EXPECT_EQ((*edits)["steps"][0],
            json({{"label", "Artist's touch"}, {"by", "you"}, {"where", "your proposal"}}));
  EXPECT_FALSE(ArtistEdits(s, "r1")) << "told once";
}

}  // namespace
}  // namespace tulvo::tools
