/*
 * Pins the JSON form of the run records by comparing whole texts, so a changed key order, a key
 * too many or a missing one fails. The run and step tests also read the text back into a fresh
 * record and write it again, which shows that decoding loses nothing the text holds. The smaller
 * records are only written, and the last test covers the lookup from a proposal to its variant.
 * The tests share no state.
 */
#include "internal/server/agent/runs/records.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/jsonform/record.h"

namespace tulvo::runs {
namespace {

TEST(RunJSON, KeysInOrderAndOmittedWhenEmpty) {
  runs::Run bare{.id = "r1-101500",
                 .timeline = "t1",
                 .agent = "claude",
                 .prompt = "cut it",
                 .status = "running",
                 .started = "2026-12-21T10:15:00.5Z"};
  bare.ToolCalls = 3;  // never written

  // Copied after ToolCalls was set, so both cases carry a count that must not show up in their
  // texts.
  runs::Run full = bare;
  full.thread = "r0-101000";
  full.status = "failed";
  full.error = "no answer";
  // The credits of 0 and the empty resets are left out of the text, while can_add_credits is
  // written even when false.
  full.refusal = Refusal{.code = "unreachable"};
  full.steps = {Step{.kind = "text", .text = "hi", .time = "2026-12-21T10:15:01Z"}};
  full.proposal = "p2";
  full.ended = "2026-12-21T10:16:00Z";
  full.session = "s9";
  full.model = "m";
  full.effort = "high";
  full.usage = Usage{.used = 10, .size = 100, .pct = 10};
  full.tokens = Tokens{.input = 1, .cached = 2, .output = 3};
  full.credits = 0.25;
  full.again = "r0-100000";
  full.images = {"data:image/png;base64,AA=="};
  full.plan = true;
  // Given as b then a, but the map sorts by name, so the text has a before b.
  full.variants = {{"b", "p3"}, {"a", "p2"}};

  struct Case {
    const char* name;
    // A reference, so the runs above must outlive the table.
    const runs::Run& run;
    std::string want;
  };
  // The bare run shows which keys stay when empty: thread as "", steps as [] and ended as the zero
  // time, while the false plan and the credits of 0 disappear.
  const std::vector<Case> cases{
      {"bare", bare,
       R"({"id":"r1-101500","thread":"","timeline":"t1","agent":"claude","prompt":"cut it","status":"running",)"
       R"("steps":[],"started":"2026-12-21T10:15:00.5Z","ended":"0001-01-01T00:00:00Z"})"},
      {"full", full,
       R"({"id":"r1-101500","thread":"r0-101000","timeline":"t1","agent":"claude","prompt":"cut it",)"
       R"("status":"failed","error":"no answer","refusal":{"code":"unreachable","can_add_credits":false},)"
       R"("steps":[{"kind":"text","text":"hi","time":"2026-12-21T10:15:01Z"}],"proposal":"p2",)"
       R"("started":"2026-12-21T10:15:00.5Z","ended":"2026-12-21T10:16:00Z","session":"s9","model":"m",)"
       R"("effort":"high","usage":{"used":10,"size":100,"pct":10},"tokens":{"input":1,"cached":2,"output":3},)"
       R"("credits":0.25,"again":"r0-100000","images":["data:image/png;base64,AA=="],"plan":true,)"
       R"("variants":{"a":"p2","b":"p3"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = jsonform::toJSON(c.run);
    EXPECT_EQ(got, c.want);
    runs::Run back;
    // A failed decode ends the whole test, so later cases don't run; a differing text is reported
    // and the loop goes on.
    ASSERT_TRUE(jsonform::fromJSON(got, back).ok());
    // Texts are compared because Run defines no equality. A field that is never written, such as
    // ToolCalls, can't be checked this way.
    EXPECT_EQ(jsonform::toJSON(back), c.want);
  }
}

TEST(RunJSON, NewRunHasZeroTimesAndEmptySteps) {
  // The zero times come from the member defaults, so a run that never started still has both keys.
  EXPECT_EQ(jsonform::toJSON(runs::Run{}),
            R"({"id":"","thread":"","timeline":"","agent":"","prompt":"","status":"","steps":[],)"
            R"("started":"0001-01-01T00:00:00Z","ended":"0001-01-01T00:00:00Z"})");
}

TEST(StepJSON, CardsAndPauses) {
  // The first option has no preview and loses the key, while the second keeps its empty
  // description. The time was never set and is written as the zero time.
  Step question{
      .kind = "question",
      .text = "Which take?",
      .status = "answered",
      .id = "ask3",
      .questions = {Question{.question = "Which take?",
                             .header = "Take",
                             .options = {{.label = "One", .description = "the first"},
                                         {.label = "Two", .description = "", .preview = "t2.png"}},
                             .multiSelect = false}},
      .answers = {{"Which take?", "Two"}}};
  // Until is an optional that only this case sets, so the other two texts have no such key.
  Step pause{
      .kind = "pause", .text = "update", .status = "resumed", .until = "2026-12-21T11:00:00Z"};
  Step ask{.kind = "ask",
           .tool = "edit",
           .text = "Ready",
           .status = "waiting",
           .id = "ask1",
           .time = "2026-12-21T10:00:00Z",
           .options = {{.id = "a", .name = "Allow", .kind = "allow_once"}}};
  struct Case {
    const char* name;
    const Step& step;
    std::string want;
  };
  const std::vector<Case> cases{
      {"question", question,
       R"({"kind":"question","text":"Which take?","status":"answered","id":"ask3","time":"0001-01-01T00:00:00Z",)"
       R"("questions":[{"question":"Which take?","header":"Take","options":[{"label":"One","description":"the first"},)"
       R"({"label":"Two","description":"","preview":"t2.png"}],"multiSelect":false}],"answers":{"Which take?":"Two"}})"},
      {"pause", pause,
       R"({"kind":"pause","text":"update","status":"resumed","time":"0001-01-01T00:00:00Z","until":"2026-12-21T11:00:00Z"})"},
      {"ask", ask,
       R"({"kind":"ask","tool":"edit","text":"Ready","status":"waiting","id":"ask1","time":"2026-12-21T10:00:00Z",)"
       R"("options":[{"id":"a","name":"Allow","kind":"allow_once"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = jsonform::toJSON(c.step);
    EXPECT_EQ(got, c.want);
    Step back;
    ASSERT_TRUE(jsonform::fromJSON(got, back).ok());
    EXPECT_EQ(jsonform::toJSON(back), c.want);
  }
}

TEST(SmallRecords, AlwaysWrittenKeys) {
  // The empty maps are written as {} here, whereas a Step leaves out its empty answers.
  EXPECT_EQ(jsonform::toJSON(AskAnswer{}),
            R"({"option":"","answers":{},"annotations":{},"note":""})");
  EXPECT_EQ(jsonform::toJSON(Usage{}), R"({"used":0,"size":0,"pct":0})");
  // Searches appears because it is 2; the three other counts are written even at 0.
  EXPECT_EQ(jsonform::toJSON(Tokens{.searches = 2}),
            R"({"input":0,"cached":0,"output":0,"searches":2})");
  // The counterpart of the refusal in the full run: credits and resets have values here, so both
  // are written.
  EXPECT_EQ(jsonform::toJSON(Refusal{
                .code = "quota", .can_add_credits = true, .credits = 1.5, .resets = "soon"}),
            R"({"code":"quota","can_add_credits":true,"credits":1.5,"resets":"soon"})");
}

TEST(RunVariantOf, NamesTheHoldingVariant) {
  runs::Run r{.variants = {{"bold", "p4"}, {"calm", "p5"}}};
  EXPECT_EQ(r.VariantOf("p5"), "calm");
  EXPECT_EQ(r.VariantOf("p9"), "");
  // An empty id matches no variant here because each holds a proposal; a variant with an empty
  // proposal id would be found by it.
  EXPECT_EQ(r.VariantOf(""), "");
}

}  // namespace
}  // namespace tulvo::runs
