// The page's edits, undo and redo over the project's own route table on a
// loopback port, with and without a proposal shown over the timeline.
#include "internal/server/routes/timeline_routes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/host/told_test.h"
#include "internal/server/http/client_test.h"

namespace tulvo::server {
namespace {

using nlohmann::json;
using testing::HostFixture;

// Decodes the op from its JSON form for the tests that call the engine directly. The check is an
// EXPECT because an ASSERT returns without a value and so cannot stand in a function that returns
// one.
engine::Op titleAt(int64_t at) {
  engine::Op o;
  EXPECT_TRUE(jsonform::fromJSON(
      json{{"op", "title"}, {"at", at}, {"len", 20}, {"track", "V1"}, {"text", "Hi"}}.dump(), o));
  return o;
}

// An agent's proposal holds one title at 100. The page moves it to 300, undoes that and redoes it,
// naming the proposal each time, and the live revision must stay put throughout. After that come
// the edits that must not reach the proposal.
TEST_F(HostFixture, ThePagesEditsUndoAndRedoGoUnderTheProposalOnScreen) {
  auto p = open("proj", "p1", "Demo");
  ASSERT_TRUE(p);
  auto e = p->View.Engine();
  auto tl = e->NewTimeline("One", "");
  ASSERT_TRUE(tl);
  const std::string id = (*tl)->id;
  auto begun = e->Begin(id, "Titles", "agent", "r1", {titleAt(100)}, false, "");
  ASSERT_TRUE(begun) << begun.error().message();
  ASSERT_EQ(begun->made.size(), 1u);
  // The agent's title is only in the proposal, not on the live timeline.
  const std::string mine = begun->made[0];
  // Read after Begin, so the later comparisons show what the posts did and not what opening the
  // proposal did.
  const int64_t rev = e->Get(id)->rev;
  testing::Served srv([&](Response& res, Request& req) { p->Mux.Serve(res, req); });

  // Expects 200 even for a refused edit, since a refusal is told by "status" in the body. The
  // parse gives a discarded value instead of throwing on bad JSON, so the checks after it fail in
  // the normal way.
  auto post = [&](const std::string& path, const json& body) {
    auto r =
        testing::Send(srv.Port(), http::verb::post, "/api/timelines/" + id + path, {}, body.dump());
    EXPECT_EQ(r.result_int(), 200u) << path << ": " << r.body();
    return json::parse(r.body(), nullptr, false);
  };
  // The clip exists in the proposal alone, so this move can succeed only if it is applied there.
  const json move = {{"op", "move"}, {"clip", mine}, {"at", 300}};
  // Where the proposal's resulting timeline has the title; -1, which no case expects, when the
  // clip is gone.
  auto placed = [&](const json& proposal) {
    for (const json& c : proposal["after"]["clips"])
      if (c["id"] == mine) return c["at"].get<int64_t>();
    return int64_t{-1};
  };

  const json moved = post("/apply", {{"ops", {move}}, {"by", "you"}, {"over", begun->id}});
  EXPECT_EQ(moved["status"], "ok") << moved.dump();
  EXPECT_EQ(moved["into"], "proposal");
  EXPECT_TRUE(moved.contains("execution_id"));
  ASSERT_TRUE(moved.contains("proposal")) << moved.dump();
  EXPECT_EQ(moved["proposal"]["id"], begun->id);
  EXPECT_EQ(placed(moved["proposal"]), 300);
  EXPECT_EQ(e->Get(id)->rev, rev) << "the live timeline stays as it was";

  struct Case {
    const char* what;
    std::string path;
    int64_t at;
  };
  // The order counts, as each case starts from the state the one before left: the move put the
  // clip at 300, undo brings it back to 100 and redo to 300 again.
  for (const Case& c : {Case{"undo takes the artist's edit out", "/undo", 100},
                        Case{"redo puts it back", "/redo", 300}}) {
    SCOPED_TRACE(c.what);
    // Undo and redo name the proposal in the query, while apply names it in the body.
    const json r = post(c.path + "?over=" + begun->id, {{"by", "you"}});
    EXPECT_EQ(r["status"], "ok") << r.dump();
    EXPECT_EQ(r["into"], "proposal");
    ASSERT_TRUE(r.contains("proposal")) << r.dump();
    EXPECT_EQ(placed(r["proposal"]), c.at);
    EXPECT_EQ(e->Get(id)->rev, rev);
  }

  // Without a proposal named, and in a dry run, the edit meets the live
  // timeline, which has no such clip.
  for (const json& body :
       {json{{"ops", {move}}}, json{{"ops", {move}}, {"over", begun->id}, {"dry_run", true}}}) {
    SCOPED_TRACE(body.dump());
    const json r = post("/apply", body);
    EXPECT_EQ(r["status"], "error");
    EXPECT_FALSE(r.contains("proposal"));
  }
  // The moves over the proposal and the two refused edits left no step in the live history, so a
  // plain undo finds nothing.
  const json plain = post("/undo", json::object());
  EXPECT_EQ(plain["error"], "nothing to undo");
  EXPECT_FALSE(plain.contains("proposal"));

  // An "over" that is a number is a malformed body and gets 400, so this call cannot go through
  // post, which expects 200.
  auto bad = testing::Send(srv.Port(), http::verb::post, "/api/timelines/" + id + "/apply", {},
                           json{{"ops", {move}}, {"over", 7}}.dump());
  EXPECT_EQ(bad.result_int(), 400u);
  // The agent's opening batch and the page's move: undo took the second away, redo returned it,
  // and the refused edits added none.
  EXPECT_EQ(e->Proposal(begun->id)->batches.size(), 2u);
}

// Collects what the host is told while edits are posted, then compares the whole list, so an extra
// event or a changed order fails as well as a missing one.
TEST_F(HostFixture, AnEditThatLandsCountsItsCommandsAndTheFirstClip) {
  auto p = open("proj", "p1", "Demo");
  ASSERT_TRUE(p);
  auto e = p->View.Engine();
  const std::string id = (*e->NewTimeline("One", ""))->id;
  testing::Served srv([&](Response& res, Request& req) { p->Mux.Serve(res, req); });
  testing::Told told(h);
  auto apply = [&](const json& body) {
    auto r = testing::Send(srv.Port(), http::verb::post, "/api/timelines/" + id + "/apply", {},
                           body.dump());
    EXPECT_EQ(r.result_int(), 200u) << r.body();
  };
  const json title = {{"op", "title"}, {"at", 0}, {"len", 20}, {"track", "V1"}, {"text", "Hi"}};
  // A dry run and a refused edit count nothing.
  apply({{"ops", {title}}, {"dry_run", true}});
  // No clip is called "nope", so the edit is refused, yet the answer is still 200 and passes the
  // check in apply.
  apply({{"ops", {{{"op", "move"}, {"clip", "nope"}, {"at", 3}}}}});
  EXPECT_EQ(told.All(), json::array());

  // Two ops in one edit give two command events but a single first_clip. The name "agent:r1" is
  // counted as plain "agent", and the next edit, which names nobody, as "you".
  apply({{"ops", {title, title}}, {"by", "agent:r1"}});
  apply({{"ops", {title}}});
  const json you = {{"event", "command_used"}, {"props", {{"command", "title"}, {"by", "you"}}}};
  const json agent = {{"event", "command_used"},
                      {"props", {{"command", "title"}, {"by", "agent"}}}};
  const json clip = {{"milestone", "first_clip"}};
  // The first edit gives agent, agent, clip and the second you, clip: the milestone is told again
  // for the second edit, so it is not held back here after the first.
  EXPECT_EQ(told.All(), (json{agent, agent, clip, you, clip}));

  // Emptied so that the last comparison sees just what keeping the proposal tells: the two
  // milestones and no command event.
  told.Clear();
  auto begun = e->Begin(id, "More", "agent", "r1", {titleAt(100)}, false, "");
  ASSERT_TRUE(begun) << begun.error().message();
  auto kept = testing::Send(srv.Port(), http::verb::post, "/api/proposals/" + begun->id + "/keep");
  EXPECT_EQ(kept.result_int(), 200u) << kept.body();
  EXPECT_EQ(told.All(), (json{{{"milestone", "first_keep"}}, clip}));
}

// An edit's answer sends the timeline's encoded bytes from where the
// engine keeps them, inside the answer's own fields: committed, as a dry
// run, undone and redone, each answer is one JSON value of the length its
// head gives, whose timeline is the one the edit made.
TEST_F(HostFixture, AnEditsAnswerCarriesItsTimelineWhole) {
  auto p = open("proj", "p1", "Demo");
  ASSERT_TRUE(p);
  auto e = p->View.Engine();
  const std::string id = (*e->NewTimeline("One", ""))->id;
  testing::Served srv([&](Response& res, Request& req) { p->Mux.Serve(res, req); });
  // The titles are 20 long and start 40 apart, so they do not overlap on V1.
  auto title = [](int at) {
    return json{{"op", "title"}, {"at", at}, {"len", 20}, {"track", "V1"}, {"text", "Hi"}};
  };
  // The cases run in order on one timeline. The commit makes two clips, the dry run shows a third
  // without keeping it, undo takes both titles out as one edit and redo returns both. Had the dry
  // run been kept, undo would leave two clips instead of none.
  struct Case {
    const char* what;
    std::string path;
    json body;
    size_t clips;
  } cases[] = {
      {"committed", "/apply", {{"ops", {title(0), title(40)}}}, 2},
      {"a dry run", "/apply", {{"ops", {title(80)}}, {"dry_run", true}}, 3},
      {"undone", "/undo", json::object(), 0},
      {"redone", "/redo", json::object(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = testing::Send(srv.Port(), http::verb::post, "/api/timelines/" + id + c.path, {},
                           c.body.dump());
    ASSERT_EQ(r.result_int(), 200u) << r.body();
    // The head's length must match the bytes received, and the closing brace and newline show that
    // the fields after the timeline arrived too.
    EXPECT_EQ(r[http::field::content_length], std::to_string(r.body().size()));
    ASSERT_TRUE(r.body().ends_with("}\n"));
    const json answer = json::parse(r.body(), nullptr, false);
    ASSERT_TRUE(answer.is_object()) << r.body();
    EXPECT_EQ(answer["status"], "ok");
    EXPECT_EQ(answer["timeline"]["clips"].size(), c.clips);
    EXPECT_TRUE(answer.contains("execution_id") || c.path != "/apply");
    // A dry run's answer has three clips while the engine still holds two, so it is not compared
    // with the live timeline.
    if (c.body.contains("dry_run")) continue;
    // Compared as parsed values, so spacing and key order make no difference.
    EXPECT_EQ(answer["timeline"], json::parse(jsonform::toJSON(*e->Get(id)->timeline)));
  }
}

}  // namespace
}  // namespace tulvo::server
