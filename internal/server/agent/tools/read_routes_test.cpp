// The script guard and the reads scripts make, over the real route table on
// a loopback port, with a script token entered as a script run enters it.
#include "internal/server/agent/tools/read_routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "internal/server/audiofx/sound_fixture_test.h"
#include "internal/server/host/script_ctx.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/real_runners_test.h"
#include "internal/server/projects/asking.h"
#include "internal/server/scripts/live_scripts.h"
#include "internal/server/services.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {
namespace {

using nlohmann::json;
using server::http::verb;
using server::testing::Reply;

// Compared as a whole, so new wording in the guard has to be repeated here.
constexpr const char* kOwnOnly =
    "a script the agent runs changes only its own working copy, which joins its proposal";

// Runs the real server with a draft open on the timeline tl and a script token bound to that
// draft. script() sends as the script and as("tok", ...) as the page, so a test can put the same
// request from both sides and compare what each may do.
struct Reads : oprun::testing::Landing {
  oprun::testing::RealRunners runners;
  std::string token, draft;
  void SetUp() override {
    // Set before the base SetUp, so it is in place when that builds the project.
    h.Near.MakeServices = server::MakeServices;
    Landing::SetUp();
    scripts::StartUp(h);
    // The draft comes before the script's context, which needs its id.
    auto opened = e->Begin(tl, "Lay", "agent", "", {}, true, "");
    ASSERT_TRUE(opened) << opened.error().message();
    draft = opened->id;
    auto ctx = std::make_shared<server::ScriptCtx>();
    ctx->Proj = p->View;
    ctx->Draft = draft;
    ctx->Timeline = tl;
    token = server::NewSecret(16);
    // Entered last, once the context is filled in; from here on the token is known to the server
    // as a running script.
    server::Scripts().Enter(token, ctx);
  }
  void TearDown() override {
    // The token's context holds the project's view, so it is removed before the base takes the
    // project down.
    server::Scripts().Remove(token);
    projects::LiveScripts() = nullptr;
    Landing::TearDown();
  }
  // more is taken by value, so the headers added here do not reach the caller's list.
  Reply as(const std::string& bearer, verb m, const std::string& target,
           const std::string& body = "", server::testing::Headers more = {}) {
    more.emplace_back("Authorization", "Bearer " + bearer);
    if (!body.empty()) more.emplace_back("Content-Type", "application/json");
    return server::testing::Send(srv->Port(), m, target, more, body);
  }
  Reply script(verb m, const std::string& target, const std::string& body = "") {
    return as(token, m, target, body);
  }
  static std::string error(const Reply& r) {
    return json::parse(r.body(), nullptr, false).value("error", "");
  }
  // A transaction body with one insert: len frames of s1 from its start, laid at frame 0, so the
  // draft's length afterwards equals len.
  static std::string insert(int64_t len) {
    return json{
        {"label", "Lay"},
        {"ops",
         {{{"op", "insert"}, {"src", "s1"}, {"in", 0}, {"len", len}, {"at", 0}, {"a", "-"}}}}}
        .dump();
  }
};

TEST_F(Reads, AScriptWritesOnlyItsOwnTransactionAndReadsItsDraft) {
  Reply added = script(verb::post, "/api/transactions/" + draft, insert(50));
  ASSERT_EQ(added.result_int(), 200) << added.body();
  // The HTTP code only says that the request was handled; whether the edit was accepted is in the
  // body's status.
  ASSERT_EQ(json::parse(added.body())["status"], "ok") << added.body();

  const std::string summary = "/api/timelines/" + tl + "/summary";
  Reply own = script(verb::get, summary + "?proposal=p1");
  ASSERT_EQ(own.result_int(), 200) << own.body();
  EXPECT_EQ(json::parse(own.body())["length"], 50) << "its draft, not the proposal it named";
  Reply page = as("tok", verb::get, summary);
  EXPECT_EQ(json::parse(page.body())["length"], 0) << "the live timeline is untouched";

  // Cutting back its own transaction is the other write open to a script. Back at 0 the insert is
  // gone, and the summary's length falls from 50 to 0.
  Reply cut = script(verb::post, "/api/transactions/" + draft + "/truncate", R"({"to":0})");
  EXPECT_EQ(cut.result_int(), 200) << cut.body();
  EXPECT_EQ(json::parse(script(verb::get, summary).body())["length"], 0);

  // Everything else that writes, and HEAD, is refused before its handler.
  for (auto [m, target] : std::initializer_list<std::pair<verb, std::string>>{
           {verb::post, "/api/transactions/" + draft + "/commit"},
           {verb::post, "/api/transactions/" + draft + "/rollback"},
           {verb::post, "/api/timelines/" + tl + "/transactions"},
           {verb::post, "/api/proposals/" + draft + "/keep"},
           {verb::head, summary},
           {verb::post, "/mcp/r1"},
           {verb::post, "/api/ops/../transactions/" + draft + "/commit"},
           {verb::post, "/api/ops/%2E%2E/transactions/" + draft + "/rollback"},
           {verb::post, "/api//ops/..//transactions/" + draft + "/commit"},
       }) {
    // The last three targets start like an op call but lead to the draft's commit or rollback once
    // their dots, %2E and double slashes are resolved. A guard that matched only the start of the
    // raw text would let them through.
    Reply r = script(m, target, "{}");
    EXPECT_EQ(r.result_int(), 403) << target;
    // A reply to HEAD has no body, so only its code can be checked.
    if (m != verb::head) {
      EXPECT_EQ(error(r), kOwnOnly) << target;
    }
  }
  // A commit, keep or rollback that got through would have ended the draft, so finding it shows
  // that none ran.
  EXPECT_TRUE(e->Proposal(draft)) << "the draft is still there";
  EXPECT_EQ(e->Get(tl)->rev, rev());
}

TEST_F(Reads, AScriptsOpLandsInItsDraftWhateverProposalItsBodyNames) {
  Reply op =
      script(verb::post, "/api/ops/timeline.insert",
             json{{"proposal", "p9"}, {"src", "s1"}, {"in", 0}, {"len", 30}, {"at", 0}, {"a", "-"}}
                 .dump());
  ASSERT_EQ(op.result_int(), 200) << op.body();
  ASSERT_EQ(json::parse(op.body())["status"], "ok") << op.body();
  Reply own = script(verb::get, "/api/timelines/" + tl + "/summary");
  EXPECT_EQ(json::parse(own.body())["length"], 30) << own.body();
  // The op answered ok and the draft is 30 frames long, yet the live revision has not moved from
  // 0: the p9 in the body was not followed.
  EXPECT_EQ(e->Get(tl)->rev, 0) << "nothing landed live";
}

TEST_F(Reads, AnEndedScriptIsRefusedAndThePageIsNot) {
  Reply ended = as("tok", verb::get, "/api/timelines/" + tl + "/summary", "",
                   {{"X-Tulvo-Script", "an-ended-token"}});
  // The bearer is the page's valid one, so it is the script header, with a token nobody entered,
  // that gets the request refused.
  EXPECT_EQ(ended.result_int(), 403);
  EXPECT_EQ(error(ended), "this script has ended");
  // The page's own request with no script header commits as it asks.
  Reply commit = as("tok", verb::post, "/api/transactions/" + draft + "/rollback", "{}");
  // The same bearer without that header, on a rollback, which the script itself may not ask for.
  EXPECT_EQ(commit.result_int(), 200) << commit.body();
}

TEST_F(Reads, SummaryAndSheetOfATimelineThatIsNotThereAre404) {
  for (const char* what : {"summary", "sheet"}) {
    Reply r = script(verb::get, std::string("/api/timelines/nope/") + what);
    EXPECT_EQ(r.result_int(), 404) << what;
    // Plain text with a line break, not the JSON error that the other refusals carry.
    EXPECT_EQ(r.body(), "404 page not found\n") << what;
  }
}

TEST_F(Reads, TheSheetDrawsTheFramesInsideTheTimelineAndNamesThem) {
  std::string many;
  // Makes 0 to 24, which is 25 frames and one over the limit; the trailing comma adds none. The
  // timeline is still empty here, so the limit is checked before the frames are matched to its
  // length.
  for (int i = 0; i < 25; ++i) many += std::to_string(i) + ",";
  const std::string sheet = "/api/timelines/" + tl + "/sheet";
  Reply tooMany = script(verb::get, sheet + "?frames=" + many);
  EXPECT_EQ(tooMany.result_int(), 400);
  EXPECT_EQ(error(tooMany), "at most 24 frames a sheet");
  Reply empty = script(verb::get, sheet + "?frames=1,2");
  EXPECT_EQ(empty.result_int(), 400);
  EXPECT_EQ(error(empty), "no frames inside the timeline");

  // A title of 50 frames needs no source file and gives the timeline frames 0 to 49.
  engine::Op title;
  title.op = "title";
  title.at = 0;
  title.len = 50;
  title.text = "HELLO";
  auto r = e->Apply(tl, engine::Request{.by = "you", .ops = {title}});
  ASSERT_TRUE(r && r->status == engine::Outcome::ok);
  // The second entry starts with an encoded space, 99 is past the end and 3 comes twice, so two
  // frames remain, in rising order.
  Reply drawn = as("tok", verb::get, sheet + "?frames=10,%203,99,3&w=640");
  ASSERT_EQ(drawn.result_int(), 200) << drawn.body();
  EXPECT_EQ(drawn[server::http::field::content_type], "image/jpeg");
  EXPECT_EQ(drawn["X-Frames"], "3,10");
  // The three bytes that a JPEG file begins with.
  EXPECT_EQ(drawn.body().substr(0, 3), "\xff\xd8\xff");
}

// A spread cuts the range into count equal parts and takes the middle of each, rounded down: 100
// frames in 12 parts of 8.33 give 4, 12, 20, 29 and so on. Where the range has fewer frames than
// count, as in 10..14, each frame comes once. The third row's list has no usable entry, so its
// from, to and count apply.
TEST(SheetFrames, ListOrSpread) {
  struct Case {
    const char* query;
    int64_t length;
    std::vector<int64_t> frames;
  } cases[] = {
      {"", 100, {4, 12, 20, 29, 37, 45, 54, 62, 70, 79, 87, 95}},
      {"frames=10,%20a%20word,-3,%2020%20", 100, {10, 20}},
      {"frames=x,-1&from=0&to=1&count=2", 100, {0, 1}},
      {"count=0&to=11", 100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"from=10&to=14&count=12", 100, {10, 11, 12, 13, 14}},
      {"from=90&to=500&count=2", 100, {92, 97}},
      {"from=a&to=b&count=c", 24, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}},
  };
  for (const auto& c : cases) {
    // Only the query is read, so a bare request will do and no server is needed.
    server::Request req;
    req.query = c.query;
    EXPECT_EQ(SheetFrames(req, c.length), c.frames) << c.query;
  }
  server::Request fifty;
  fifty.query = "count=50";
  EXPECT_EQ(SheetFrames(fifty, 1000).size(), 24u);
}

TEST_F(Reads, SoundHearsTheSourceInItsOwnRateOrTheOneAsked) {
  // A tone of 8 seconds, used below as 200 frames at 25 fps.
  e->AddSources({.id = "b1", .name = "Media"},
                {audiofx::testing::SoundSource(e, "song", audiofx::testing::kTone, 8)});
  Reply none = script(verb::get, "/api/sound?src=zz");
  EXPECT_EQ(none.result_int(), 404);
  EXPECT_EQ(error(none), "no source zz");
  // song is 200 frames at 25: 0..199 is all of it, and at 50 fps half.
  struct Case {
    const char* query;
    // Seconds follow from the frames and the rate: 48..95 at 25 fps starts at 48 / 25 = 1.92 and
    // ends at 96 / 25 = 3.84. At 50 fps the same 0..199 covers only 200 / 50 = 4 seconds.
    double fps, from_s, to_s;
  } cases[] = {
      {"src=song", 25, 0, 8},
      {"src=song&from=0&to=199", 25, 0, 8},
      {"src=song&from=x&to=y", 25, 0, 8},
      {"src=song&from=0&to=199&fps=50", 50, 0, 4},
      {"src=song&from=48&to=95", 25, 1.92, 3.84},
  };
  for (const auto& c : cases) {
    Reply r = script(verb::get, std::string("/api/sound?") + c.query);
    ASSERT_EQ(r.result_int(), 200) << c.query << ": " << r.body();
    json h = json::parse(r.body());
    EXPECT_EQ(h["src"], "song") << c.query;
    EXPECT_EQ(h["fps"], c.fps) << c.query;
    EXPECT_NEAR(h["from_s"].get<double>(), c.from_s, 1e-9) << c.query;
    EXPECT_NEAR(h["to_s"].get<double>(), c.to_s, 0.01) << c.query;
    // The -20 dBFS tone on both channels, mixed down at -3 dB each.
    EXPECT_NEAR(h["loudness_db"][0].get<double>(), -20, 0.5) << c.query;
  }
  // Both sources exist, so the answer is 400 and not 404: s1 has nothing to hear, and 196..198 is
  // 3 frames, or 0.12 seconds.
  for (auto [query, message] : {std::pair{"src=s1", "s1 has no sound"},
                                {"src=song&from=196&to=198", "too little sound in that range"}}) {
    Reply r = script(verb::get, std::string("/api/sound?") + query);
    EXPECT_EQ(r.result_int(), 400) << query;
    EXPECT_EQ(error(r), message) << query;
  }
}

TEST_F(Reads, SfxListsBringsInAndAnswersWhatItWasAsked) {
  Reply listed = script(verb::get, "/api/sfx?q=click&fps=50");
  ASSERT_EQ(listed.result_int(), 200) << listed.body();
  json rows = json::parse(listed.body());
  // Without a row the loop below would pass having checked nothing.
  ASSERT_FALSE(rows.empty());
  // A row gains its source field once the effect is in the project, so at this point none may have
  // it.
  for (const json& row : rows) EXPECT_FALSE(row.contains("source")) << row.dump();
  EXPECT_EQ(json::parse(script(verb::get, "/api/sfx?q=nothing-sounds-like-this").body()),
            json::array());

  // Bringing effects in is a write, the page's alone.
  Reply refused = script(verb::post, "/api/sfx", R"({"add":["click"]})");
  EXPECT_EQ(refused.result_int(), 403);
  EXPECT_EQ(error(refused), kOwnOnly);

  // Two things at once: click is asked for twice, and the body's rate of 25 disagrees with the 50
  // in the query.
  Reply added = as("tok", verb::post, "/api/sfx?fps=50", R"({"add":["click","click"],"fps":25})");
  ASSERT_EQ(added.result_int(), 200) << added.body();
  json twice = json::parse(added.body());
  ASSERT_EQ(twice.size(), 2u) << twice.dump();
  EXPECT_EQ(twice[0], twice[1]);
  EXPECT_EQ(twice[0]["id"], "click");
  EXPECT_TRUE(twice[0].contains("source")) << twice.dump();
  // The body's rate wins: a hit at 0.2 seconds would be frame 5, where the query's 50 fps would
  // make it 10.
  EXPECT_EQ(twice[0]["hit_frame"], textfmt::Round(twice[0]["hit_s"].get<double>() * 25));

  // The known effect stands first, so it has been brought in by the time zz ends the request.
  Reply unknown = as("tok", verb::post, "/api/sfx", R"({"add":["tick","zz"]})");
  EXPECT_EQ(unknown.result_int(), 404);
  EXPECT_EQ(error(unknown), "no sound effect zz");
  json after = json::parse(script(verb::get, "/api/sfx?q=tick").body());
  // Searches by id, because the words of q may match other effects too.
  auto tick =
      std::find_if(after.begin(), after.end(), [](const json& r) { return r["id"] == "tick"; });
  ASSERT_NE(tick, after.end()) << after.dump();
  EXPECT_TRUE(tick->contains("source")) << "the effect before it stays brought in";

  Reply bad = as("tok", verb::post, "/api/sfx", "{not json");
  EXPECT_EQ(bad.result_int(), 400);
  // The wording comes from the JSON reader, so only its presence is checked.
  EXPECT_FALSE(error(bad).empty());
}

}  // namespace
}  // namespace tulvo::tools
