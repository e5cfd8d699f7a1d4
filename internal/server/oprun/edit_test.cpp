/*
 * Checks how a list of op objects becomes ops, and how batches of them land, fail or are turned
 * away. The first test calls EditOps directly; the fixture tests post JSON to the edit route, read
 * the envelope it answers with, and ask the engine for its revision, clips or history to see what
 * really landed. A test op registered in SetUp counts its lowerings and can land a rival edit in
 * the middle of one, which makes stale landings repeatable. GoogleTest builds a new fixture for
 * each test, so those counters start at zero.
 */
#include "internal/server/oprun/edit.h"

#include <gtest/gtest.h>

#include "internal/engine/registry/validate.h"
#include "internal/engine/session/proposals.h"
#include "internal/server/oprun/landing_fixture_test.h"

namespace tulvo::oprun {
namespace {

using testing::insertArgs;
using testing::json;
using testing::kTestTag;

TEST(EditOps, SplitsNameReasonAndArgumentsAndRefusesWhatLacksThem) {
  auto ops = EditOps(
      json::parse(
          R"([{"op": "timeline.split", "at": 5, "reason": " cut "}, {"op": "timeline.lift"}])"),
      false);
  ASSERT_TRUE(ops) << ops.error().message();
  ASSERT_EQ(ops->size(), 2u);
  EXPECT_EQ((*ops)[0].Name, "timeline.split");
  // The reason keeps its spaces and stays out of Args. The second op has none and still passes,
  // because this call does not require reasons.
  EXPECT_EQ((*ops)[0].Reason, " cut ");
  EXPECT_EQ(json((*ops)[0].Args), (json{{"at", 5}}));

  // The index counts from 0 and stays empty when the list as a whole is at fault. JSON null is
  // treated like an empty list, and a reason made only of blanks, the no-break space included,
  // counts as missing.
  struct Case {
    std::string list;
    bool reasons;
    std::string error;
    std::optional<int64_t> index;
  } cases[] = {
      {"[]", false, "no ops", std::nullopt},
      {"null", false, "no ops", std::nullopt},
      {R"([{"op": "timeline.split", "at": 1}, {"at": 2}])", false, "an op needs its name in op", 1},
      {R"([{"op": ""}])", false, "an op needs its name in op", 0},
      {R"([{"op": "timeline.split", "reason": "ok"}, {"op": "timeline.lift", "reason": "  "}])",
       true, "timeline.lift needs a reason: one line on why", 1},
      {R"([{"op": "timeline.lift", "reason": "\u00a0"}])", true,
       "timeline.lift needs a reason: one line on why", 0},
  };
  for (const auto& c : cases) {
    auto got = EditOps(json::parse(c.list), c.reasons);
    ASSERT_FALSE(got) << c.list;
    EXPECT_EQ(got.error().message(), c.error) << c.list;
    EXPECT_EQ(got.error().batchIndex(), c.index) << c.list;
  }
}

struct Edits : testing::Landing {
  // An edit op whose lowering lands an edit of its own on the live
  // timeline the first `bumps` times, as another editor between this
  // batch's read and its landing would.
  int bumps = 0, lowered = 0;
  void SetUp() override {
    Landing::SetUp();
    auto op = registry::edit("test.bump", "insert while another edit lands", "insert", {});
    op.Plugin = kTestTag;
    // The lambda holds a pointer to this fixture, so the op may be lowered only while the fixture
    // is alive.
    op.lower([this](const engine::Timeline&, const engine::Sources&,
                    const registry::Args&) -> registry::Lowered {
      // The count runs on through the whole test, so bumps is a threshold on the running total and
      // not a number per batch.
      if (lowered++ < bumps) {
        engine::Request other;
        other.ops = {insertOp(0, 5)};
        // Applied straight to the engine, so the live revision moves on while the batch being
        // lowered still rests on the timeline it was handed.
        auto r = e->Apply(tl, other);
        EXPECT_TRUE(r && r->status == engine::Outcome::ok);
      }
      return std::vector<engine::Op>{insertOp(0, 10)};
    });
    ASSERT_TRUE(registry::Register(op));
  }
  // Builds an op in the engine's own form, for Apply, Begin and the test op's result; insert below
  // builds the JSON form, which the route still has to lower.
  static engine::Op insertOp(int64_t at, int64_t len) {
    engine::Op o;
    o.op = "insert";
    o.src = "s1";
    o.at = at;
    o.len = len;
    o.a = "-";
    return o;
  }
  json edit(const json& body) { return post("/api/timelines/" + tl + "/edit", body.dump()); }
  json insert(int64_t at, int64_t len) {
    json op = insertArgs(at, len);
    op["op"] = "timeline.insert";
    return op;
  }
  // Gives the first clip starting at that position, or an empty string when none does, so a test
  // must rule that out before using the id.
  std::string clipAt(int64_t at) {
    for (auto& c : e->Get(tl)->timeline->clips)
      if (c.at == at) return c.id;
    return "";
  }
};

TEST_F(Edits, ABatchLandsAsOneStepLabelledByItsFirstCommand) {
  json env = edit({{"ops", {insert(0, 10), insert(0, 20), insert(0, 30)}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["revision"], 1);
  // Three commands make one revision: 10 + 20 + 30 gives the length 60.
  EXPECT_EQ(env["result"]["length"], 60);
  auto h = e->History(tl, 0);
  ASSERT_TRUE(h);
  std::string hist = jsonform::toJSON(*h);
  // The closing quote in the pattern pins the count to the end of the label: one command named,
  // two counted.
  EXPECT_NE(hist.find(" and 2 more\""), std::string::npos) << hist;
  EXPECT_NE(hist.find("\"by\":\"script\""), std::string::npos) << hist;

  env = edit({{"ops", {insert(0, 5)}}, {"label", "Opening"}, {"by", "you"}});
  hist = jsonform::toJSON(*e->History(tl, 1));
  EXPECT_NE(hist.find("\"label\":\"Opening\""), std::string::npos) << hist;
  EXPECT_NE(hist.find("\"by\":\"you\""), std::string::npos) << hist;
}

TEST_F(Edits, AFailingOpNamesItsIndexAndLandsNothing) {
  struct Case {
    json ops;
    std::optional<int64_t> index;
    std::string error;
  } cases[] = {
      {json::array(
           {insert(0, 10), {{"op", "timeline.insert"}, {"src", "s1"}, {"at", 0}, {"len", "long"}}}),
       1, ""},
      {json::array({insert(0, 10), {{"op", "timeline.nope"}}}), 1,
       registry::UnknownOp("timeline.nope", {}).Msg},
      {json::array({{{"op", "timeline.track_add"}, {"bogus", 1}}}), 0, ""},
      {json::array(
           {insert(0, 10), {{"op", "timeline.insert"}, {"src", "s9"}, {"at", 0}, {"len", 5}}}),
       1, ""},
      {json::array({{{"at", 1}}}), 0, "an op needs its name in op"},
      {json::array(), std::nullopt, "no ops"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ops.dump());
    json env = edit({{"ops", c.ops}});
    EXPECT_EQ(env["status"], "error");
    if (c.index) {
      EXPECT_EQ(env["op_index"], *c.index);
    } else {
      EXPECT_FALSE(env.contains("op_index"));
    }
    if (!c.error.empty()) {
      EXPECT_EQ(env["error"], c.error);
    }
  }
  // The cases share one timeline, so revision 0 here shows that none of them landed, not even the
  // valid insert that comes first in several batches. Nor did a failure start the audit log.
  EXPECT_EQ(rev(), 0);
  EXPECT_FALSE(std::filesystem::exists(tmp / "demo/log/audit.jsonl"));
}

TEST_F(Edits, TheBaseRevisionAndExpectationsDecideBeforeLowering) {
  ASSERT_EQ(edit({{"ops", {insert(0, 10)}}})["status"], "ok");
  ASSERT_EQ(edit({{"ops", {insert(0, 20)}}})["status"], "ok");
  std::string c = clipAt(0);
  ASSERT_FALSE(c.empty());
  json bump = {{"op", "test.bump"}};

  // Two edits have landed, so base 1 is stale. The test op shows when that is noticed: lowered
  // stays 0, so the batch was refused before any lowering.
  json env = edit({{"ops", {bump}}, {"base_revision", 1}});
  EXPECT_EQ(env["error"], "the timeline changed since it was read: try again");
  EXPECT_NE(env["hint"].get<std::string>().find("it is at revision 2, not 1"), std::string::npos);
  EXPECT_EQ(lowered, 0);

  // The second insert pushed the first along, so the clip at 0 is the one 20 long. With that
  // expectation met, the same stale base of 1 no longer stops the batch.
  json holds = {{c, {{"at", 0}, {"len", 20}}}};
  env = edit({{"ops", {bump}}, {"base_revision", 1}, {"expect", holds}});
  EXPECT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["revision"], 3);
  // The base is current this time, but the test op's insert of 10 at 0 has moved the clip to 10,
  // so the old expectation fails.
  env = edit({{"ops", {bump}}, {"base_revision", 3}, {"expect", holds}});
  EXPECT_EQ(env["error"], "clip " + c + " is not where you expected it") << env.dump();

  // An expectation with no fields still requires the clip to exist.
  env = edit({{"ops", {bump}}, {"base_revision", 3}, {"expect", {{"c999", json::object()}}}});
  EXPECT_EQ(env["error"], "clip c999 is not where you expected it");
  EXPECT_EQ(env["hint"],
            "read the timeline again (inspect what=timeline) and send the batch again");
  EXPECT_EQ(rev(), 3);
}

TEST_F(Edits, OneEditBetweenReadAndLandIsRetriedTwoAreReported) {
  ASSERT_EQ(edit({{"ops", {insert(0, 20)}}})["status"], "ok");
  bumps = 1;
  json env = edit({{"ops", {{{"op", "test.bump"}}}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  // The first lowering is overtaken and the second lands. The revision goes from 1 to 2 by the
  // rival edit and to 3 by the batch, and the length is 20 + 5 + 10 = 35.
  EXPECT_EQ(lowered, 2);
  EXPECT_EQ(env["revision"], 3);
  EXPECT_EQ(env["result"]["length"], 35);

  bumps = 4;  // two more bumps: the retry is stale too
  env = edit({{"ops", {{{"op", "test.bump"}}}}});
  EXPECT_EQ(env["error"], "the timeline changed while the edit was made: try again");
  EXPECT_TRUE(env["hint"].get<std::string>().ends_with("; send the batch again")) << env.dump();
  // Both lowerings were overtaken and no third was tried. The two rival edits took the revision
  // from 3 to 5; the batch added nothing.
  EXPECT_EQ(lowered, 4);
  EXPECT_EQ(rev(), 5);
}

TEST_F(Edits, ADryRunShowsCommandsAndChecksLandsNothingAndIsAudited) {
  json env = edit({{"ops", {insert(0, 10)}}, {"dry_run", true}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& r = env["result"];
  EXPECT_EQ(r["dry_run"], true);
  EXPECT_EQ(r["commands"].size(), 1u);
  EXPECT_TRUE(r.contains("changed"));
  EXPECT_FALSE(r.contains("proposal"));
  EXPECT_EQ(rev(), 0);
  // A dry run leaves the revision alone but is still logged, one JSON object to a line, so the
  // first line is cut off and parsed by itself.
  std::string audit = server::testing::slurp(tmp / "demo/log/audit.jsonl");
  json line = json::parse(audit.substr(0, audit.find('\n')));
  EXPECT_EQ(line["status"], "ok");
  EXPECT_EQ(line["tool"], "edit");
  EXPECT_EQ(line["args"][0]["op"], "timeline.insert");
}

TEST_F(Edits, IntoAProposalAndBeneathAShownOne) {
  ASSERT_EQ(edit({{"ops", {insert(0, 50)}}})["status"], "ok");
  auto begun = e->Begin(tl, "Tighter", "agent", "", {}, false, "");
  ASSERT_TRUE(begun) << begun.error().message();
  const std::string id = begun->id;

  // Named as the proposal, the batch goes into it.
  json env = edit({{"ops", {insert(50, 10)}}, {"proposal", id}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"]["proposal"]["id"], id);
  EXPECT_EQ(env["result"]["proposal"]["name"], "Tighter");
  // The live revision stays at 1, since the batch went into the proposal.
  EXPECT_EQ(rev(), 1);

  // Beneath it, the artist's edit lands live; with dry_run it is a plain dry run.
  env = edit({{"ops", {insert(0, 5)}}, {"over", id}, {"dry_run", true}});
  EXPECT_EQ(env["result"]["dry_run"], true) << env.dump();
  EXPECT_FALSE(env["result"].contains("over"));
  // The split falls inside the live clip, which runs from 0 to 50, so it lands as revision 2 while
  // the answer still names the proposal it went beneath.
  env = edit({{"ops", {{{"op", "timeline.split"}, {"at", 20}}}}, {"over", id}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"]["over"]["id"], id);
  EXPECT_EQ(env["result"]["into"], "timeline");
  EXPECT_EQ(env["revision"], 2);
  EXPECT_EQ(rev(), 2);
}

TEST_F(Edits, BeneathADraftBeingMadeTheEnginesRefusalCarriesItsCode) {
  ASSERT_EQ(edit({{"ops", {insert(0, 50)}}})["status"], "ok");
  // The draft inserts at 50, right where the live clip ends. After an insert of 5 at 0 that clip
  // would run from 5 to 55, with 50 inside it.
  auto begun = e->Begin(tl, "Longer", "agent", "", {insertOp(50, 10)}, true, "");
  ASSERT_TRUE(begun) << begun.error().message();
  // Pushing everything later would move where the draft's insert falls.
  json env = edit({{"ops", {insert(0, 5)}}, {"over", begun->id}});
  EXPECT_EQ(env["status"], "error") << env.dump();
  EXPECT_EQ(env["refused"], "drafting");
  EXPECT_EQ(rev(), 1);
}

TEST_F(Edits, RevisionOfAMissingTimelineOrProjectIsZero) {
  ASSERT_EQ(edit({{"ops", {insert(0, 10)}}})["status"], "ok");
  EXPECT_EQ(RevisionOf(p->View, tl), 1);
  EXPECT_EQ(RevisionOf(p->View, "t-none"), 0);
  EXPECT_EQ(RevisionOf(h.Reg.None->View, tl), 0);
  int status = 0;
  json env = post("/api/timelines/t-none/edit", json{{"ops", {insert(0, 10)}}}.dump(), &status);
  // A missing timeline is reported within the envelope under status 200; only a body that is not
  // JSON gets a 400.
  EXPECT_EQ(status, 200);
  EXPECT_EQ(env["error"], "no timeline \"t-none\"");
  EXPECT_EQ(env["hint"], "inspect what=project lists the timelines");
  post("/api/timelines/" + tl + "/edit", "{nope", &status);
  EXPECT_EQ(status, 400);
}

}  // namespace
}  // namespace tulvo::oprun
