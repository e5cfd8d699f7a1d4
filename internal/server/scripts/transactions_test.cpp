// Transactions and snapshots over the project's own route table on a
// loopback port, with the audit lines they leave.
#include "internal/server/scripts/transactions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/route_table_test.h"

namespace tulvo::scripts {
namespace {

using nlohmann::json;
using server::testing::Reply;

// Posts commands to the transaction and snapshot routes and holds three views of each effect
// against one another: the JSON reply, the engine's own state and the lines of the audit log. A
// test opens a transaction with begin, passes the id in its result to add, and ends it by commit
// or rollback where the case needs that. insert writes a command as JSON text for a request body,
// while insertOp builds its like for direct calls on the engine. The audit log grows with the
// requests of a test, so checks by index depend on the order of the calls.
struct Transactions : oprun::testing::Landing {
  // Gives back the raw reply, so a test can check the HTTP status and the exact body, also of
  // answers that aren't JSON such as the plain 404 text.
  Reply send(const std::string& target, const std::string& body) {
    return server::testing::Send(srv->Port(), server::http::verb::post, target,
                                 {{"Authorization", "Bearer tok"}}, body);
  }
  json begin(const std::string& body = "") {
    return post("/api/timelines/" + tl + "/transactions", body);
  }
  // Returns text, not a JSON value, so that several commands can be joined with commas inside the
  // array that add writes.
  static std::string insert(int64_t at, int64_t len) {
    return json{{"op", "insert"}, {"src", "s1"}, {"in", 0}, {"len", len}, {"at", at}, {"a", "-"}}
        .dump();
  }
  static engine::Op insertOp(int64_t at, int64_t len) {
    engine::Op o;
    o.op = "insert";
    o.src = "s1";
    o.at = at;
    o.len = len;
    o.a = "-";
    return o;
  }
  // ops is the inside of the array, without brackets. extra follows the closing bracket and so has
  // to bring its own leading comma, as in ,"dry_run":true.
  json add(const std::string& tx, const std::string& ops, const std::string& extra = "") {
    return post("/api/transactions/" + tx,
                "{\"label\":\"Lay\",\"ops\":[" + ops + "]" + extra + "}");
  }
  // The audit log's lines, each checked whole.
  std::vector<json> audit() {
    // Each call reads the file again from its start, so a result is a copy of that moment. With no
    // file yet the loop doesn't run and the list is empty.
    std::ifstream in(e->Dir() + "/log/audit.jsonl");
    std::vector<json> out;
    for (std::string line; std::getline(in, line);) {
      // The last argument turns exceptions off: a broken line becomes a discarded value, which the
      // next check reports with its text while the reading goes on.
      out.push_back(json::parse(line, nullptr, false));
      EXPECT_FALSE(out.back().is_discarded()) << line;
    }
    return out;
  }
};

TEST_F(Transactions, BeginAddTruncateCommitLandsOneStep) {
  // Revision and step count are taken as a baseline, since the fixture may have its own history;
  // later checks are relative to them.
  const int64_t live = rev();
  const size_t steps = e->History(tl, 0)->steps.size();
  json b = begin();
  ASSERT_EQ(b["status"], "ok") << b.dump();
  const std::string tx = b["result"]["transaction"];
  EXPECT_EQ(b["result"]["label"], "");
  EXPECT_TRUE(b["execution_id"].get<std::string>().starts_with("x"));
  // begin sent no body, so the transaction goes under the name script.
  EXPECT_EQ(e->Proposal(tx)->by, "script");

  json one = add(tx, insert(0, 50));
  ASSERT_EQ(one["status"], "ok") << one.dump();
  EXPECT_EQ(one["result"], (json{{"transaction", tx}, {"length", 50}, {"dry_run", false}}));
  EXPECT_EQ(one["changes"]["frames_gained"], 50);
  EXPECT_EQ(one["changes"]["added"].size(), 1u);
  EXPECT_EQ(one["verification"]["ok"], true) << one.dump();
  EXPECT_EQ(one["verification"]["clips"], 1);
  json read = get("/api/transactions/" + tx);
  const int64_t count = read["ops"];
  EXPECT_EQ(count, 1);
  EXPECT_EQ(read["steps"], json{"Lay"});

  // The length is what the batch would give: the 50 frames already held plus 20 tried. The reply
  // still lists changes, but it has no verification.
  json dry = add(tx, insert(50, 20), ",\"dry_run\":true");
  ASSERT_EQ(dry["status"], "ok") << dry.dump();
  EXPECT_EQ(dry["result"]["dry_run"], true);
  EXPECT_EQ(dry["result"]["length"], 70);
  EXPECT_TRUE(dry.contains("changes"));
  EXPECT_FALSE(dry.contains("verification"));
  EXPECT_EQ(get("/api/transactions/" + tx)["ops"], 1) << "a dry run keeps nothing";

  // Two commands in one batch make 50 + 30 + 10 = 90 frames; the 20 of the dry run aren't among
  // them. The transaction now holds three ops.
  json two = add(tx, insert(50, 30) + "," + insert(80, 10));
  ASSERT_EQ(two["status"], "ok") << two.dump();
  EXPECT_EQ(two["result"]["length"], 90);
  // Cutting back to the count read before the block undoes just that block.
  json cut = post("/api/transactions/" + tx + "/truncate", json{{"to", count}}.dump());
  EXPECT_EQ(cut["status"], "ok") << cut.dump();
  EXPECT_EQ(cut["result"], (json{{"transaction", tx}, {"ops", 1}}));
  json state = get("/api/transactions/" + tx);
  // The engine keeps every batch's label in steps, also of a batch cut back.
  state.erase("steps");
  // The transaction was opened with an empty label and now bears Lay, the label of its batches.
  EXPECT_EQ(state, (json{{"transaction", tx},
                         {"timeline", tl},
                         {"status", "open"},
                         {"label", "Lay"},
                         {"ops", 1},
                         {"error", ""},
                         {"hint", ""}}));
  EXPECT_EQ(rev(), live) << "the live timeline waits for the commit";

  json c = post("/api/transactions/" + tx + "/commit", "");
  ASSERT_EQ(c["status"], "ok") << c.dump();
  // Several batches went in and one was cut back, yet the timeline moves by a single revision. Its
  // length is 50, as the 40 frames of the second batch went with the truncate.
  EXPECT_EQ(rev(), live + 1) << "one history step";
  EXPECT_EQ(c["result"], (json{{"transaction", tx}, {"revision", live + 1}}));
  EXPECT_EQ(c["verification"], (json{{"ok", true}, {"revision", live + 1}, {"length", 50}}));
  EXPECT_EQ(c["changes"]["frames_gained"], 50);
  EXPECT_EQ(e->Get(tl)->timeline->clips.size(), 1u);
  EXPECT_EQ(e->History(tl, 0)->steps.size(), steps + 1);

  std::vector<std::string> tools;
  for (const json& line : audit()) {
    tools.push_back(line["tool"]);
    EXPECT_EQ(line["by"], "script") << line.dump();
    EXPECT_EQ(line["status"], "ok") << line.dump();
    EXPECT_EQ(line["proposal"], tx) << line.dump();
  }
  // One line for each of the six posts, in their order. The dry run is the second transaction_ops
  // and is logged like a real batch; the GET reads between them leave nothing.
  EXPECT_EQ(tools, (std::vector<std::string>{"transaction_begin", "transaction_ops",
                                             "transaction_ops", "transaction_ops",
                                             "transaction_truncate", "transaction_commit"}));
  auto lines = audit();
  EXPECT_EQ(lines[1]["args"]["ops"][0]["op"], "insert");
  EXPECT_EQ(lines[1]["execution_id"], one["execution_id"]);
  EXPECT_EQ(lines[5]["revision"], live + 1);
  EXPECT_EQ(lines[5]["timeline"], tl);
  EXPECT_FALSE(lines[4].contains("timeline")) << "truncate names the transaction alone";
}

TEST_F(Transactions, EnvelopeErrorsAndRefusals) {
  const std::string tx = begin(R"({"label":"  Titles  ","by":"helper"})")["result"]["transaction"];
  // The label was sent with two spaces on either side and is stored trimmed.
  EXPECT_EQ(e->Proposal(tx)->label, "Titles");
  EXPECT_EQ(e->Proposal(tx)->by, "helper");

  // A refused batch names the command and leaves the transaction as it was.
  json refused = add(tx, insert(0, 10) + R"(,{"op":"insert","src":"nope","len":5,"a":"-"})");
  EXPECT_EQ(refused["status"], "error");
  // op_index counts from 0, so 1 is the second command, the one with the unknown source.
  EXPECT_EQ(refused["result"]["op_index"], 1) << refused.dump();
  EXPECT_FALSE(refused["result"]["error"].get<std::string>().empty());
  // The first command of that batch was valid by itself, as the next add shows, but it isn't kept
  // either: a batch goes in whole or not at all.
  EXPECT_EQ(get("/api/transactions/" + tx)["ops"], 0);

  ASSERT_EQ(add(tx, insert(0, 10))["status"], "ok");
  // With one op held, a cut may go to 0 or 1. Both 2 and -1 fall outside and get the same answer,
  // while 1 equals the present count and succeeds without removing anything. An empty result here
  // means that the reply's result isn't compared.
  struct Case {
    int64_t to;
    std::string status, result;
  } cuts[] = {{2, "error", "it has 1 ops"}, {-1, "error", "it has 1 ops"}, {1, "ok", ""}};
  for (const auto& c : cuts) {
    json got = post("/api/transactions/" + tx + "/truncate", json{{"to", c.to}}.dump());
    EXPECT_EQ(got["status"], c.status) << c.to;
    if (!c.result.empty()) {
      EXPECT_EQ(got["result"], c.result) << c.to;
    }
  }
  // Truncate answers an unknown id with an error envelope, whereas a batch, a commit or a rollback
  // for that id gets a plain 404, as the next test shows.
  json gone = post("/api/transactions/p999/truncate", R"({"to":0})");
  EXPECT_EQ(gone["status"], "error");
  EXPECT_EQ(gone["result"], "no such proposal");

  // Once committed, the transaction is closed to both further commands and a rollback; each is
  // refused with a message of its own.
  ASSERT_EQ(post("/api/transactions/" + tx + "/commit", "{}")["status"], "ok");
  json late = add(tx, insert(0, 10));
  EXPECT_EQ(late["status"], "error");
  EXPECT_EQ(late["result"], "the transaction is kept");
  json back = post("/api/transactions/" + tx + "/rollback", "");
  EXPECT_EQ(back["status"], "error");
  EXPECT_EQ(back["result"], "already kept; undo it instead");

  auto lines = audit();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["tool"], "transaction_rollback");
  EXPECT_EQ(lines.back()["status"], "error");
  EXPECT_EQ(lines.back()["error"], "already kept; undo it instead");
  EXPECT_EQ(lines[1]["error"], refused["result"]["error"]) << "a refused batch's own error";
}

TEST_F(Transactions, HTTPErrorsWriteNoAuditLine) {
  const std::string tx = begin()["result"]["transaction"];
  // Counted after the begin, whose own line is thus part of the baseline.
  const size_t before = audit().size();
  // An unknown transaction or timeline is a 404; broken JSON, ops that aren't a list, a missing
  // body, a fractional count and a malformed revision are each a 400. An empty answer leaves the
  // body unchecked.
  struct Case {
    std::string target, body;
    int status;
    std::string answer;
  } cases[] = {
      {"/api/transactions/p999", R"({"ops":[]})", 404, "404 page not found\n"},
      {"/api/transactions/p999/commit", "", 404, "404 page not found\n"},
      {"/api/transactions/p999/rollback", "", 404, "404 page not found\n"},
      {"/api/transactions/" + tx, "{bad", 400, ""},
      {"/api/transactions/" + tx, R"({"ops":"many"})", 400, ""},
      {"/api/transactions/" + tx + "/truncate", "", 400, ""},
      {"/api/transactions/" + tx + "/truncate", R"({"to":1.5})", 400, ""},
      {"/api/timelines/" + tl + "/snapshots/x1/restore", "", 400,
       R"({"error":"bad revision"})"
       "\n"},
      {"/api/timelines/tl404/snapshots/1/restore", "", 404, "404 page not found\n"},
  };
  for (const auto& c : cases) {
    Reply r = send(c.target, c.body);
    EXPECT_EQ(r.result_int(), c.status) << c.target << " " << c.body << ": " << r.body();
    if (!c.answer.empty()) {
      EXPECT_EQ(r.body(), c.answer) << c.target;
    }
  }
  Reply bad = send("/api/transactions/" + tx, "{bad");
  EXPECT_TRUE(json::parse(bad.body())["error"].get<std::string>().starts_with("bad request: "));
  EXPECT_EQ(srv->Get("/api/transactions/p999", {{"Authorization", "Bearer tok"}}).result_int(),
            404);
  EXPECT_EQ(
      srv->Get("/api/timelines/tl404/snapshots", {{"Authorization", "Bearer tok"}}).result_int(),
      404);
  // Requests turned away with 400 or 404 add no line, unlike the error envelopes of the test
  // before, which do.
  EXPECT_EQ(audit().size(), before);

  // Without an open project every route answers 409.
  server::Proj none;
  // The handler below captures mux by reference and the routes hold a pointer to none, so both are
  // declared before the server and outlive it.
  server::Mux mux;
  server::routes(server::Server{&h, &none}, mux, "");
  server::testing::Served bare(
      [&](server::Response& res, server::Request& req) { mux.Serve(res, req); });
  // The id is that of a live transaction in the fixture's project, but this server stands on a
  // project with nothing open, and that decides the answer.
  Reply closed = server::testing::Send(bare.Port(), server::http::verb::post,
                                       "/api/transactions/" + tx + "/commit");
  EXPECT_EQ(closed.result_int(), 409);
  EXPECT_EQ(closed.body(), R"({"error":"no project is open"})");
}

TEST_F(Transactions, EmptyCommitAndRollbackDiscard) {
  std::vector<std::string> dropped;
  // Stands in for the host's hook and notes each id it is called with, so the test can tell which
  // endings drop generated material.
  h.Near.DropGenerated = [&](const server::Server&, const std::string& id) {
    dropped.push_back(id);
    return int64_t{0};
  };
  const int64_t live = rev();
  const std::string empty = begin()["result"]["transaction"];
  json c = post("/api/transactions/" + empty + "/commit", "");
  EXPECT_EQ(c["status"], "ok");
  // A commit without commands succeeds with a note in place of a revision; the proposal ends as
  // discarded and the timeline stays put.
  EXPECT_EQ(c["result"], (json{{"transaction", empty}, {"note", "nothing to commit"}}));
  EXPECT_EQ(e->Proposal(empty)->status, "discarded");
  EXPECT_EQ(rev(), live);
  EXPECT_FALSE(audit().back().contains("revision"));

  const std::string tx = begin()["result"]["transaction"];
  ASSERT_EQ(add(tx, insert(0, 10))["status"], "ok");
  json r = post("/api/transactions/" + tx + "/rollback", R"({"by":"helper"})");
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["result"], (json{{"transaction", tx}}));
  EXPECT_EQ(e->Proposal(tx)->status, "discarded");
  // The empty transaction was discarded as well, yet its id isn't here: the hook ran for the
  // rollback alone.
  EXPECT_EQ(dropped, std::vector<std::string>{tx});
  EXPECT_EQ(rev(), live);
  EXPECT_EQ(audit().back()["by"], "helper");
}

TEST_F(Transactions, AScriptsBatchIsTheScriptsWhateverItsBodySays) {
  const std::string tx = begin()["result"]["transaction"];
  // The body claims to be from you, but the request is made as a script's.
  server::Response res = asScript(*p, "/api/transactions/" + tx,
                                  R"({"by":"you","label":"Mine","ops":[)" + insert(0, 10) + "]}", tx);
  ASSERT_EQ(res.result_int(), 200) << res.body();
  EXPECT_EQ(json::parse(res.body())["status"], "ok") << res.body();
  EXPECT_EQ(e->Proposal(tx)->batches.at(0).by, "script");
  EXPECT_EQ(audit().back()["by"], "script");
  // The arguments are logged with the corrected name too, not as they were sent.
  EXPECT_EQ(audit().back()["args"]["by"], "script");

  // The app naming itself is taken at its word.
  ASSERT_EQ(
      post("/api/transactions/" + tx, R"({"by":"helper","ops":[)" + insert(10, 5) + "]}")["status"],
      "ok");
  EXPECT_EQ(audit().back()["by"], "helper");
}

TEST_F(Transactions, SnapshotsListAndRestore) {
  engine::Request fill;
  fill.label = "Fill";
  // Two clips end to end, 40 + 60 = 100 frames, which is the length the snapshot has to show.
  fill.ops = {insertOp(0, 40), insertOp(40, 60)};
  ASSERT_EQ(e->Apply(tl, fill)->status, engine::Outcome::ok);
  const std::string gone = e->Get(tl)->timeline->clips.back().id;
  engine::Op del;
  del.op = "delete";
  del.clip = gone;
  engine::Request cut;
  cut.label = "Cut";
  cut.ops = {del};
  ASSERT_EQ(e->Apply(tl, cut)->status, engine::Outcome::ok);
  const int64_t at = rev();

  json list = get("/api/timelines/" + tl + "/snapshots");
  // Two requests were applied but one snapshot is listed: the state the Cut started from, with
  // both clips still in it.
  ASSERT_EQ(list.size(), 1u) << list.dump();
  EXPECT_EQ(list[0]["rev"], at - 1);
  EXPECT_EQ(list[0]["before"], "Cut");
  EXPECT_EQ(list[0]["length"], 100);
  EXPECT_EQ(list[0]["clips"], 2);

  const std::string snap = std::to_string(at - 1);
  json r = post("/api/timelines/" + tl + "/snapshots/" + snap + "/restore", "");
  ASSERT_EQ(r["status"], "ok") << r.dump();
  // A restore moves forward. With the Fill at revision r and the Cut at r + 1, bringing back r
  // makes r + 2, so the Cut stays in the history.
  EXPECT_EQ(r["result"], (json{{"revision", at + 1}}));
  EXPECT_EQ(r["changes"], (json{{"summary", "restored to revision " + snap}, {"length", 100}}));
  EXPECT_EQ(e->Get(tl)->timeline->clips.size(), 2u);
  json line = audit().back();
  EXPECT_EQ(line["tool"], "snapshot_restore");
  // Without a name in the body a restore counts as yours, while a transaction counts as the
  // script's.
  EXPECT_EQ(line["by"], "you");
  EXPECT_EQ(line["revision"], at + 1);
  EXPECT_EQ(line["execution_id"], r["execution_id"]);

  // A snapshot file that can't be read is the engine's error, in an envelope.
  std::ofstream(e->Dir() + "/snapshots/" + tl + "/99.json") << "{not json";
  // The stream above is a temporary that closes at the end of its statement, so the broken file is
  // complete before this request reads it.
  json bad = post("/api/timelines/" + tl + "/snapshots/99/restore", R"({"by":"helper"})");
  EXPECT_EQ(bad["status"], "error");
  EXPECT_EQ(bad["result"], "the snapshot at revision 99 is unreadable");
  EXPECT_FALSE(bad.contains("changes"));
  EXPECT_EQ(audit().back()["error"], "the snapshot at revision 99 is unreadable");
  EXPECT_EQ(audit().back()["by"], "helper");
}

}  // namespace
}  // namespace tulvo::scripts
