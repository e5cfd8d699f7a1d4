/*
 * Drives the project ops by name against a real engine and compares both the reply and the state
 * the engine keeps. The fixture installs the hook that drops generated media, starts the server
 * and can open a proposal that inserts ten frames of s1. Tests of keeping, discarding and briefs
 * begin from that proposal; the others change settings or describe s1 directly. Refusals are
 * checked by their exact words, so a changed message in the engine or a runner shows up here.
 */
#include "internal/server/oprun/project_runners.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include <nlohmann/json.hpp>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/projects/generated_media.h"

namespace tulvo::oprun {
namespace {

using nlohmann::json;

struct ProjectOps : testing::Landing {
  void SetUp() override {
    // Set before the base set-up and StartUp; without a hook, project.discard would answer
    // media_removed 0.
    h.Near.DropGenerated = projects::DropGenerated;
    Landing::SetUp();
    StartUp();
  }
  // Built from the engine's project on each call, so it shows what was stored and not what an op
  // answered.
  json settings() { return engine::Settings(*e->Project()); }
  // An open proposal on the first timeline that inserts 10 frames of s1.
  std::string proposal() {
    engine::Op insert;
    insert.op = "insert";
    insert.src = "s1";
    insert.len = 10;
    insert.a = "-";
    auto begun = e->Begin(tl, "Opening", "agent", "", {insert}, false, "");
    EXPECT_TRUE(begun) << begun.error().message();
    // A failed Begin has already been recorded as a failure; the empty id avoids reading a result
    // that isn't there.
    return begun ? begun->id : "";
  }
};

// The rows run in order on one project, so each starts from the settings the row before it left.
// That is why a row lists only what it changes.
TEST_F(ProjectOps, SetChangesOnlyWhatIsGivenAndStopsAtARefusal) {
  ASSERT_EQ(
      op("project.set", {{"recording_hide",
                          {"Acme", "acme", "x", "Default", " Bo "}}})["result"]["recording_hide"],
      json({"Acme", "Bo"}));

  // In a refused row expect is an empty object, which demands that the settings stay exactly as
  // they were.
  struct Case {
    const char* name;
    json args;
    json expect;  // settings that differ from before; the rest stay
    std::string error;
  };
  const Case cases[] = {
      {"a name alone", {{"name", "Renamed"}}, {{"name", "Renamed"}}, ""},
      {"one side alone leaves the frame", {{"width", 1280}}, json::object(), ""},
      {"both sides", {{"width", 1280}, {"height", 720}}, {{"width", 1280}, {"height", 720}}, ""},
      {"an odd width changes nothing, not even working",
       {{"width", 1281}, {"height", 720}, {"working", "acescct"}},
       json::object(),
       "a frame is up to 16384 pixels each way, in even numbers, at up to 240 frames a second"},
      {"the looks and the engine",
       {{"colour_space", "rec2100_pq"}, {"working", "acescct"}, {"engine", "cpu"}},
       {{"colour_space", "rec2100_pq"}, {"working", "acescct"}, {"engine", "cpu"}},
       ""},
      {"recording_hide absent keeps the words",
       {{"recording_with", "  Helper  "}},
       {{"recording_with", "Helper"}},
       ""},
      {"recording_hide empty clears them",
       {{"recording_hide", json::array()}},
       {{"recording_hide", json::array()}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json before = settings();
    json env = op("project.set", c.args);
    // The expected settings are the old ones with the row's keys written over them, so a change to
    // a setting the row doesn't list fails as well.
    json want = before;
    want.update(c.expect);
    if (!c.error.empty()) {
      EXPECT_EQ(env["status"], "error");
      EXPECT_EQ(env["error"], c.error);
    } else {
      EXPECT_EQ(env["status"], "ok") << env.dump();
      EXPECT_EQ(env["result"], want);
    }
    // Checked for refused rows too: the odd width comes with a working space, and that must not
    // have been set either.
    EXPECT_EQ(settings(), want);
  }
}

TEST_F(ProjectOps, InfoTellsTheFolderTimelinesAndSettings) {
  json env = op("project.info", json::object());
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& r = env["result"];
  EXPECT_FALSE(r.contains("project"));
  EXPECT_EQ(r["path"], p->Where);
  ASSERT_EQ(r["timelines"].size(), 1u);
  EXPECT_EQ(r["timelines"][0]["id"], tl);
  EXPECT_EQ(r["problems"], json::array());
  // The settings are part of this answer and must match what the engine's project gives directly.
  EXPECT_EQ(r["settings"], settings());
}

// Keeping lands the proposal's insert, which takes the timeline from revision 0 to 1. The second
// attempt must leave it at 1.
TEST_F(ProjectOps, KeepLandsTheProposalOnceAndSaysWhyNot) {
  const std::string id = proposal();
  json env = op("project.keep", {{"proposal", id}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"], json({{"kept", id}, {"revision", 1}}));
  EXPECT_EQ(rev(), 1);
  EXPECT_EQ(e->Proposal(id)->status, "kept");

  // What is no longer open is not kept again, and the engine's words say why.
  env = op("project.keep", {{"proposal", id}});
  EXPECT_EQ(env["status"], "error");
  EXPECT_EQ(env["error"], "This proposal is kept");
  EXPECT_EQ(rev(), 1);
}

TEST_F(ProjectOps, DiscardTakesTheMediaMadeForIt) {
  // The proposal made s1 for itself, and no live clip uses it.
  const std::string id = proposal();
  // Ties s1 to the proposal as media made for it, which is what lets the discard take it away.
  e->AddMedia(id, {"s1"});
  json env = op("project.discard", {{"proposal", id}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"], json({{"discarded", id}, {"media_removed", 1}}));
  EXPECT_EQ(e->Proposal(id)->status, "discarded");
  // The source itself is gone from the project, while the revision below stays 0 because the
  // proposal never landed.
  EXPECT_EQ(e->Src().find("s1"), nullptr);
  EXPECT_EQ(rev(), 0);
}

// These calls name no proposal and come from a caller without a draft, so all three ops stop in
// the same lookup with the same hint.
TEST_F(ProjectOps, WithNoProposalNamedOrWorkedInThereIsNone) {
  for (const char* name : {"project.keep", "project.discard", "project.brief"}) {
    SCOPED_TRACE(name);
    json env = op(name, json::object());
    EXPECT_EQ(env["status"], "error");
    EXPECT_EQ(env["error"], "there is no proposal open");
    EXPECT_EQ(env["hint"], "edit makes one");
  }
  // A named id passes that lookup unchecked, so here the refusal comes from not finding the
  // proposal in the engine.
  EXPECT_EQ(op("project.brief", {{"proposal", "p404"}})["error"], "no proposal p404");
}

// Goes through reading, writing, marking, reading again and clearing on one proposal. The reply
// has either a summary or a note, never both, depending on whether there is a brief.
TEST_F(ProjectOps, BriefRoundTrip) {
  const std::string id = proposal();
  json env = op("project.brief", {{"proposal", id}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"]["brief"], json::array());
  EXPECT_EQ(env["result"]["note"], "no brief on this proposal yet: items writes one");
  EXPECT_FALSE(env["result"].contains("summary"));

  env =
      op("project.brief",
         {{"proposal", id},
          {"items",
           {{{"kind", "length"}, {"seconds", 30}}, {{"kind", "note"}, {"text", "Keep it calm"}}}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  ASSERT_EQ(env["result"]["brief"].size(), 2u);
  EXPECT_EQ(env["result"]["brief"][1]["kind"], "note");
  EXPECT_EQ(env["result"]["summary"]["of"], 2);
  EXPECT_FALSE(env["result"].contains("note"));

  // Marks count items from 1 and the JSON array from 0, so the mark on item 2 shows up at index 1.
  // No items are sent, and the two already there must stay.
  env = op("project.brief",
           {{"proposal", id}, {"marks", {{{"item", 2}, {"state", "met"}, {"note", "calm"}}}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"]["brief"][1]["state"], "met");

  // Read back as it stands, and as the engine keeps it.
  json now = op("project.brief", {{"proposal", id}})["result"];
  EXPECT_EQ(now["brief"], env["result"]["brief"]);
  EXPECT_EQ(now["summary"], env["result"]["summary"]);
  EXPECT_EQ(e->Proposal(id)->brief.size(), 2u);

  // An empty list clears it.
  env = op("project.brief", {{"proposal", id}, {"items", json::array()}});
  EXPECT_EQ(env["result"]["note"], "no brief on this proposal yet: items writes one");
  EXPECT_TRUE(e->Proposal(id)->brief.empty());

  env =
      op("project.brief", {{"proposal", id}, {"items", {{{"kind", "length"}, {"seconds", "x"}}}}});
  EXPECT_EQ(env["status"], "error");
  // A search backwards from position 0 can only match at the start, so this tests the prefix and
  // leaves the reader's own wording open.
  EXPECT_EQ(env["error"].get<std::string>().rfind("bad arguments: ", 0), 0u) << env.dump();
  EXPECT_EQ(env["hint"], "items is a list of {kind, ...}; marks a list of {item, state, note}");
}

// Describes the same source several times, then uses the stored face to test a check that depends
// on it. The face spans 0.6 to 0.9 across; scaled by 2 about the middle it spans 0.7 to 1.3, so
// everything past 1.0 is cut off.
TEST_F(ProjectOps, DescribedFacesReachTheFaceEdgeCheck) {
  // A face right of the middle: whole in the frame until the picture is
  // scaled up twice, which pushes its right half past the frame's edge.
  const json face = {{"x", 0.6}, {"y", 0.3}, {"w", 0.3}, {"h", 0.3}};
  json env = op(
      "media.describe",
      {{"src", "s1"}, {"shots", {{{"from", 0}, {"to", 99}, {"text", "host"}, {"faces", {face}}}}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"], json({{"src", "s1"}, {"shots", 1}, {"faces", 1}}));

  env = op("media.describe",
           {{"src", "s1"},
            {"add", true},
            {"shots", {{{"from", 100}, {"to", 199}, {"text", "guest"}, {"faces", {face, face}}}}}});
  // The answer counts everything stored: the first stretch with one face plus the added one with
  // two.
  EXPECT_EQ(env["result"], json({{"src", "s1"}, {"shots", 2}, {"faces", 3}}));
  env = op("media.describe",
           {{"src", "s1"}, {"shots", {{{"from", 0}, {"to", 199}, {"text", "wide"}}}}});
  // Without add the new list replaces the old one, so the three faces are gone.
  EXPECT_EQ(env["result"], json({{"src", "s1"}, {"shots", 1}, {"faces", 0}}));

  // Puts the single face back, since the replacement above left none for the check to find.
  env = op(
      "media.describe",
      {{"src", "s1"}, {"shots", {{{"from", 0}, {"to", 99}, {"text", "host"}, {"faces", {face}}}}}});
  ASSERT_EQ(env["status"], "ok");
  ASSERT_EQ(post("/api/ops/timeline.insert", testing::insertArgs(0, 50).dump())["status"], "ok");
  auto faceEdges = [&] {
    int n = 0;
    // Copied into a variable because the reply is a temporary; looping over a reference into it
    // could outlive it.
    const json found = op("check.run", json::object())["result"]["findings"];
    // The comparison adds 1 for a match and 0 otherwise.
    for (const json& f : found) n += f["check"] == "face-edge";
    return n;
  };
  // The baseline: at normal size the face is whole, so the finding after scaling comes from the
  // scale alone.
  EXPECT_EQ(faceEdges(), 0);
  const std::string clip = e->Get(tl)->timeline->clips[0].id;
  ASSERT_EQ(op("transform.set", {{"clip", clip}, {"scale", 2}})["status"], "ok");
  EXPECT_EQ(faceEdges(), 1);

  // The source is looked up before the shots are, so an unknown source is reported even though the
  // list is empty as well.
  EXPECT_EQ(op("media.describe", {{"src", "s9"}, {"shots", json::array()}})["error"],
            "no source s9");
  env = op("media.describe", {{"src", "s1"}, {"shots", json::array()}});
  EXPECT_EQ(env["error"], "shots needs one stretch or more");
}

// The only test of this program that asks for the GPU helper: the first
// ask decides for the whole process.
TEST_F(ProjectOps, DevicesWithTheGPUOffSayWhy) {
  ::setenv("TULVO_GPU", "0", 1);
  // The variable is set just before this call and removed right after it, so it doesn't stay in
  // the environment for later tests.
  json env = op("project.devices", json::object());
  ::unsetenv("TULVO_GPU");
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& r = env["result"];
  // The project's engine setting still says "gpu"; it is the null below and the reason after it
  // that tell there is none to use.
  EXPECT_EQ(r["engine"], "gpu");
  EXPECT_TRUE(r["gpu"].is_null());
  EXPECT_EQ(r["why_no_gpu"], "TULVO_GPU=0 keeps frames on the CPU");
  EXPECT_TRUE(r["encoders"].is_object());
  EXPECT_TRUE(r["decoders"].is_string());
}

}  // namespace
}  // namespace tulvo::oprun
