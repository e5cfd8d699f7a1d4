/*
 * Drives the edit tool against a fixture engine, mostly as run r1, and compares each answer with
 * the engine's own state: the live clips and revision, the run's proposal and its steps. ok
 * returns the result of a call that has to succeed, while call and failure serve the refusals. Two
 * tests start threads to show that calls made at once don't leave a run with two proposals for one
 * purpose. The last test checks saidOnce by itself.
 */
#include "internal/server/agent/tools/edit_tool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "internal/server/agent/tools/tools_fixture_test.h"
#include "internal/server/agent/tools/variants.h"

namespace tulvo::tools {
namespace {

using testing::json;

struct EditTool : testing::ToolsFixture {
  void SetUp() override {
    ToolsFixture::SetUp();
    addRun("r1");
  }
  size_t liveClips() { return e->Get(tl)->timeline->clips.size(); }
  // Counts the clips as they would be with the proposal applied. An unknown proposal, or one
  // without that timeline, counts as 0, so the expectation fails instead of the test crashing.
  size_t clipsIn(const std::string& proposal) {
    auto p = e->Proposal(proposal);
    return p && p->after ? p->after->clips.size() : 0;
  }
};

// The first batch inserts two clips and the second one, so the proposal holds three while the live
// timeline stays at none and keeps its revision.
TEST_F(EditTool, BatchesLandInTheRunsProposalAndNeverLive) {
  const int64_t live = rev();
  json first =
      ok("edit",
         {{"ops", {insert(0, 50, "Open on the talk."), insert(50, 20, "open ON the talk")}}}, "r1");
  ASSERT_TRUE(first["proposal"].is_object()) << first.dump();
  const std::string id = first["proposal"]["id"];
  EXPECT_EQ(runProposal("r1"), id) << "the run builds the proposal its first batch began";
  EXPECT_EQ(rev(), live);
  EXPECT_EQ(liveClips(), 0u);
  EXPECT_FALSE(first["proposal"].contains("variant"));

  json second = ok("edit", {{"ops", {insert(70, 10)}}}, "r1");
  EXPECT_EQ(second["proposal"]["id"], id);
  EXPECT_EQ(second["proposal"]["batches"], 2);
  EXPECT_EQ(clipsIn(id), 3u);
  EXPECT_EQ(rev(), live);
  // Two batches, each one step; reasons alike in all but case and full stop count once.
  EXPECT_EQ(steps("r1"), 2);
  auto run = runs::AgentsOf(s).Get("r1");
  ASSERT_TRUE(run);
  // A step reads reason, " · ", then the summary of the change; cutting at the separator leaves
  // the reasons, here two that merged into the first one's wording.
  EXPECT_EQ(run->steps[0].text.substr(0, run->steps[0].text.find(" · ")), "Open on the talk.");

  // The agent reads the timeline with its proposal laid over it; the page reads it live.
  EXPECT_EQ(ok("inspect", {{"what", "clips"}}, "r1")["count"], 3);
  EXPECT_EQ(ok("inspect", {{"what", "clips"}})["count"], 0);

  // A dry run leaves the proposal at three clips but still writes a step, worded so that it can't
  // be taken for a landed edit.
  const int64_t before = steps("r1");
  json dry = ok("edit", {{"ops", {insert(0, 5)}}, {"dry_run", true}}, "r1");
  EXPECT_EQ(dry["dry_run"], true);
  EXPECT_EQ(clipsIn(id), 3u);
  EXPECT_EQ(steps("r1"), before + 1);
  EXPECT_TRUE(runs::AgentsOf(s).Get("r1")->steps.back().text.starts_with("Tried an edit: "));
}

// An empty error or hint in a case means that it isn't compared. The blank name and the name with
// dry_run both miss the rename and end in the batch's "no ops", while a plain name gets as far as
// looking for a proposal.
TEST_F(EditTool, RefusalsAnswerWithTheirHints) {
  struct Case {
    json args;
    std::string error, hint;
  } cases[] = {
      {json::object(), "no ops", ""},
      {{{"ops", json::array()}}, "no ops", ""},
      {{{"name", "  "}}, "no ops", ""},
      {{{"name", "Cut"}, {"dry_run", true}}, "no ops", ""},
      {{{"name", "Cut"}},
       "no open proposal to name yet",
       "send name with the first batch that edits"},
      {{{"name", 5}}, "", "ops is a list of {op, reason, ...fields}"},
      {{{"brief", {{{"kind", "colour"}}}}},
       "",
       "brief is a list of {kind, ...}: kinds length, frame, says, uses, order, note"},
      {{{"ops", {insert(0, 5)}}, {"from_variant", "zz"}, {"variant", "b"}},
       "no variant zz",
       "inspect what=proposals lists yours"},
      {{{"ops", {{{"op", "timeline.insert"}, {"src", "s1"}, {"len", 5}}}}},
       "timeline.insert needs a reason: one line on why",
       ""},
  };
  for (const auto& c : cases) {
    auto out = call("edit", c.args, "r1");
    ASSERT_FALSE(out) << c.args.dump();
    if (!c.error.empty()) {
      EXPECT_EQ(out.error().message(), c.error) << c.args.dump();
    }
    if (!c.hint.empty()) {
      EXPECT_EQ(out.error().hint(), c.hint) << c.args.dump();
    }
  }
  EXPECT_TRUE(failure("edit", {{"name", 5}}, "r1").starts_with("bad arguments: "));
  // This covers the whole table, including the call that asked for a new variant "b" from an
  // unknown one: it must fail before "b" gets a proposal.
  EXPECT_TRUE(e->Proposals(tl, true).empty()) << "no refusal made a proposal";
  EXPECT_EQ(runProposal("r1"), "");
}

// The calls build on each other, so their order matters. p1 gets one clip, then a second when the
// run returns to it as "a"; "b" starts from the empty kept timeline and has one; "c" copies the
// two of "a" and adds its own, which makes three.
TEST_F(EditTool, NamesBriefsAndVariants) {
  json first = ok("edit", {{"ops", {insert(0, 50)}}, {"name", "Tight cut"}}, "r1");
  const std::string p1 = first["proposal"]["id"];
  EXPECT_EQ(first["proposal"]["name"], "Tight cut");
  EXPECT_EQ(e->Proposal(p1)->label, "Tight cut");

  EXPECT_EQ(ok("edit", {{"name", " Tighter "}}, "r1"),
            (json{{"proposal", p1}, {"name", "Tighter"}}));
  EXPECT_EQ(e->Proposal(p1)->label, "Tighter");

  json brief = ok("edit", {{"brief", {{{"kind", "note"}, {"text", " keep the laugh "}}}}}, "r1");
  EXPECT_EQ(brief["proposal"], p1);
  ASSERT_EQ(brief["brief"].size(), 1u);
  // The text went in with spaces around it and is stored trimmed.
  EXPECT_EQ(brief["brief"][0]["text"], "keep the laugh");
  EXPECT_TRUE(brief["summary"].is_object());
  EXPECT_EQ(e->Proposal(p1)->brief.size(), 1u);
  EXPECT_EQ(ok("inspect", {{"what", "brief"}}, "r1")["proposal"], p1);

  // The first named variant turns the run's proposal into "a".
  json b = ok("edit", {{"ops", {insert(0, 30)}}, {"variant", "b"}}, "r1");
  const std::string p2 = b["proposal"]["id"];
  EXPECT_NE(p2, p1);
  EXPECT_EQ(b["proposal"]["variant"], "b");
  // A variant that is given no name is labelled after its key.
  EXPECT_EQ(e->Proposal(p2)->label, "Variant b");
  EXPECT_EQ(runs::AgentsOf(s).Variants("r1"),
            (std::map<std::string, std::string>{{"a", p1}, {"b", p2}}));
  EXPECT_EQ(clipsIn(p2), 1u) << "a new variant starts from the kept timeline";

  // Naming a variant that exists switches the run back to its proposal instead of beginning
  // another.
  json a = ok("edit", {{"ops", {insert(50, 10)}}, {"variant", "a"}}, "r1");
  EXPECT_EQ(a["proposal"]["id"], p1);
  EXPECT_EQ(a["proposal"]["variant"], "a");
  EXPECT_EQ(clipsIn(p1), 2u);

  json c = ok("edit", {{"ops", {insert(60, 10)}}, {"variant", "c"}, {"from_variant", "a"}}, "r1");
  EXPECT_EQ(clipsIn(c["proposal"]["id"]), 3u) << "a variant from another starts from its edits";

  json proposals = ok("inspect", {{"what", "proposals"}}, "r1");
  EXPECT_EQ(proposals["open"].size(), 3u);
  EXPECT_FALSE(proposals["open"][0].contains("after"));
  // The variant named last is the one the run goes on building.
  EXPECT_EQ(proposals["yours"], c["proposal"]["id"]);
  EXPECT_EQ(proposals["variants"].size(), 3u);
  EXPECT_EQ(ok("inspect", {{"what", "proposals"}}).size(), 1u) << "without a run: open only";
}

// An empty brief still counts as given, so it opens a proposal rather than ending in "no ops". The
// summary is null because there are no items to sum up.
TEST_F(EditTool, ABriefAloneOpensAProposalToHoldIt) {
  json empty = ok("edit", {{"brief", json::array()}, {"name", "Plan"}}, "r1");
  const std::string id = runProposal("r1");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(empty, (json{{"proposal", id}, {"brief", json::array()}, {"summary", nullptr}}));
  EXPECT_EQ(e->Proposal(id)->label, "Plan");
  EXPECT_EQ(runs::AgentsOf(s).Get("r1")->steps.back().text, "Wrote down the brief · 0 items");
  // The batch after it goes into the same proposal.
  EXPECT_EQ(ok("edit", {{"ops", {insert(0, 5)}}}, "r1")["proposal"]["id"], id);
  // Without a run there is no proposal to hold it.
  auto alone = call("edit", {{"brief", json::array()}});
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().hint(), "send brief with the first batch that edits");
}

// Keeping the proposal puts both batches on the live timeline as a single change, so one undo goes
// from two clips back to none.
TEST_F(EditTool, TheArtistKeepsTheProposalAndOneUndoTakesBothBatches) {
  ok("edit", {{"ops", {insert(0, 50)}}}, "r1");
  json second = ok("edit", {{"ops", {insert(50, 25)}}}, "r1");
  const std::string id = second["proposal"]["id"];
  int status = 0;
  post("/api/proposals/" + id + "/keep", "{}", &status);
  ASSERT_EQ(status, 200);
  EXPECT_EQ(liveClips(), 2u);
  auto undone = e->Undo(tl, "");
  ASSERT_TRUE(undone) << undone.error().message();
  EXPECT_EQ(liveClips(), 0u);
}

// Each round uses a new name, since only a variant that doesn't exist yet can be made twice. The
// rounds repeat because the two threads may not overlap in any one of them.
TEST_F(EditTool, OneVariantStandsWhenTwoCallsMakeItAtOnce) {
  for (int round = 0; round < 8; ++round) {
    const std::string name = "v" + std::to_string(round);
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i)
      callers.emplace_back([&] {
        auto st = useVariant(s, callOf("edit", json::object(), "r1"), name, "");
        EXPECT_TRUE(st) << st.error().message();
      });
    for (auto& t : callers) t.join();
    const std::string kept = runs::AgentsOf(s).Variant("r1", name);
    EXPECT_EQ(runProposal("r1"), kept);
    int live = 0;
    // Adds 1 for each match: a second proposal left over from the slower call would make the count
    // 2.
    for (const auto& p : e->Proposals(tl, false)) live += p.label == "Variant " + name;
    EXPECT_EQ(live, 1) << name;
  }
}

// Each round needs a new run, because a run has only one first batch to race for. If both calls
// began a proposal, the run would keep one of them and the count would be 1. The clips start at 0
// and 50 and are 10 long, so they don't collide.
TEST_F(EditTool, TwoFirstBatchesAtOnceLandInOneProposal) {
  for (int round = 0; round < 4; ++round) {
    const std::string run = "first" + std::to_string(round);
    addRun(run);
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i)
      callers.emplace_back([&, i] { ok("edit", {{"ops", {insert(i * 50, 10)}}}, run); });
    for (auto& t : callers) t.join();
    EXPECT_EQ(clipsIn(runProposal(run)), 2u) << "both batches are in the run's proposal";
  }
}

// The token alone marks the call as a script's; the run is still r1. The edit result comes back as
// usual and the live revision stays at 0.
TEST_F(EditTool, AScriptsCallLeavesNoStep) {
  ToolCall c = callOf("edit", {{"ops", {insert(0, 10)}}}, "r1");
  c.Ctx.Token = "script-token";
  auto out = ToolByName("edit")->Run(s, c);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(steps("r1"), 0);
  ASSERT_TRUE(out->Edit);
  EXPECT_EQ(rev(), 0);
}

// Only case, outer spaces and trailing full stops are ignored, so "Cut!" stays beside "Cut". An
// empty list of ops gives an empty list of reasons.
TEST(SaidOnce, KeepsEachReasonOnceInItsFirstForm) {
  auto reasons = [](std::vector<std::string> said) {
    std::vector<server::EditOp> ops;
    for (auto& r : said) ops.push_back({.Reason = r});
    return saidOnce(ops);
  };
  struct Case {
    std::vector<std::string> in, want;
  } cases[] = {
      {{" Tighten the open. ", "tighten the OPEN", "Add a title"},
       {"Tighten the open.", "Add a title"}},
      {{"", "  ", "Done..", "done"}, {"Done.."}},
      {{"Cut", "Cut!"}, {"Cut", "Cut!"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(reasons(c.in), c.want);
}

}  // namespace
}  // namespace tulvo::tools
