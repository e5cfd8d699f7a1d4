/*
 * Tests the path rules on their own, then the whole guard with a live token. The fixture enters a
 * script with draft d1 in the process-wide table, and ask builds requests whose path and query
 * come from SplitTarget. The cases cover rewritten reads, requests without a script, ended scripts
 * and refused writes.
 */
#include "internal/server/host/script_guard.h"

#include <gtest/gtest.h>

#include <memory>

#include "internal/server/host/script_ctx.h"

namespace tulvo::server {
namespace {

// The full reply body, with the newline that ends it, so a refusal for another reason, such as an
// ended script, doesn't pass for this one.
constexpr const char* kOwnOnly =
    "{\"error\":\"a script the agent runs changes only its own working copy, which joins its "
    "proposal\"}\n";

TEST(ScriptMayWrite, OnlyItsOwnTransactionMediaAndTheRoutesThatLandInItsDraft) {
  // Near misses stand beside the allowed paths: d12 shares the prefix of d1, "d1/" has a trailing
  // slash, and lookx extends an exact route. Commit and rollback of the script's own draft are
  // refused too.
  struct Case {
    const char* path;
    bool allowed;
  } cases[] = {
      {"/api/transactions/d1", true},
      {"/api/transactions/d1/truncate", true},
      {"/api/transactions/d1/commit", false},
      {"/api/transactions/d1/rollback", false},
      {"/api/transactions/d12", false},
      {"/api/transactions/d2", false},
      {"/api/transactions/d1/", false},
      {"/api/timelines/t1/transactions", false},
      {"/api/media/generate", true},
      {"/api/media/generate/x", false},
      {"/api/ops/clip.trim", true},
      {"/api/ops/", true},
      {"/api/tools/inspect", true},
      {"/api/tools/look", true},
      {"/api/tools/edit", false},
      {"/api/stage/look", true},
      {"/api/stage/record", true},
      {"/api/stage/lookx", false},
      {"/api/timelines/t1/edit", true},
      {"/api/timelines/t1/apply", false},
      {"/api/timelines/t1/undo", false},
      {"/api/proposals/d1/keep", false},
      {"/api/scripts", false},
      {"/mcp/r1", false},
      {"/api/projects/open", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptMayWrite(c.path, "d1"), c.allowed) << c.path;
  // Here the rest of the path and the draft are both empty and would compare equal, so this holds
  // the check for an empty draft in place.
  EXPECT_FALSE(ScriptMayWrite("/api/transactions/", "")) << "no draft is no transaction";
}

// The host and project are bare values, since the guard decides by the request and the script
// table alone.
struct Guarding : ::testing::Test {
  Host h;
  Proj none;
  Server s{&h, &none};
  std::string token = "guard-test-token";
  void SetUp() override {
    auto ctx = std::make_shared<ScriptCtx>();
    ctx->Draft = "d1";
    Scripts().Enter(token, ctx);
  }
  // The table outlives each test, so the token has to be taken out again.
  void TearDown() override { Scripts().Remove(token); }

  Request ask(http::verb m, const std::string& target, const std::string& script) {
    Request req;
    // 11 is how Beast writes HTTP/1.1.
    req.msg = {m, target, 11};
    // An empty script argument leaves the header off, which makes the request the page's own.
    if (!script.empty()) req.msg.set("X-Tulvo-Script", script);
    // The guard reads req.path and req.query, not the raw target, so they have to be filled here.
    EXPECT_TRUE(SplitTarget(target, req.path, req.query));
    return req;
  }
};

TEST_F(Guarding, AScriptsReadsSeeItsDraftWhateverProposalItNames) {
  Request req = ask(http::verb::get, "/api/timelines/t1/summary?proposal=p9&x=1&proposal=p8", token);
  Response res;
  EXPECT_TRUE(ScriptGuard(s, res, req));
  EXPECT_EQ(req.Query("proposal"), "d1");
  EXPECT_EQ(req.Query("x"), "1");
  // Three pairs go in; both proposals are dropped and one for d1 is added, which leaves x and
  // proposal. Replacing only the first would leave three.
  EXPECT_EQ(ParseQuery(req.query).size(), 2u) << req.query;
  EXPECT_EQ(ScriptDraft(s, req), "d1");
}

TEST_F(Guarding, ThePagePassesUntouchedAndAnEndedScriptIsRefused) {
  Request page = ask(http::verb::post, "/api/transactions/d1/commit?proposal=p9", "");
  Response res;
  EXPECT_TRUE(ScriptGuard(s, res, page));
  // Without a token even a commit passes, and the proposal it names stays as sent.
  EXPECT_EQ(page.query, "proposal=p9");
  EXPECT_EQ(ScriptDraft(s, page), "");

  Request ended = ask(http::verb::get, "/api/timelines/t1/summary", "no-such-token");
  // The token is looked up before the method matters, so an ended script can't even read.
  EXPECT_FALSE(ScriptGuard(s, res, ended));
  EXPECT_EQ(res.result_int(), 403);
  EXPECT_EQ(res.body(), "{\"error\":\"this script has ended\"}\n");
  EXPECT_EQ(ScriptDraft(s, ended), "");
}

TEST_F(Guarding, WritesAndHeadsOutsideItsDraftAreRefused) {
  // HEAD follows the write rules: it fails on a summary that GET may read, yet passes under
  // /api/ops/. The dotted and escaped targets start with an allowed prefix as raw text but resolve
  // to a commit or apply route, while the last two resolve to d1 and its truncate route.
  struct Case {
    http::verb m;
    const char* target;
    bool passes;
  } cases[] = {
      {http::verb::post, "/api/transactions/d1", true},
      {http::verb::post, "/api/transactions/d1/truncate", true},
      {http::verb::post, "/api/transactions/d1/commit", false},
      {http::verb::post, "/api/transactions/d1/rollback", false},
      {http::verb::head, "/api/timelines/t1/summary", false},
      {http::verb::head, "/api/ops/x", true},
      {http::verb::delete_, "/api/timelines/t1", false},
      // The path is judged as the route table sees it.
      {http::verb::post, "/api/ops/../transactions/d1/commit", false},
      {http::verb::post, "/api/ops/%2e%2e/transactions/d1/commit", false},
      {http::verb::post, "/api/ops/..%2ftransactions%2fd1%2fcommit", false},
      {http::verb::post, "/api/timelines/t1/edit/../apply", false},
      {http::verb::post, "/api//transactions/d1", true},
      {http::verb::post, "/api/./transactions/d1/commit/../truncate", true},
  };
  for (const auto& c : cases) {
    Request req = ask(c.m, c.target, token);
    Response res;
    EXPECT_EQ(ScriptGuard(s, res, req), c.passes) << c.target;
    if (!c.passes) {
      EXPECT_EQ(res.result_int(), 403) << c.target;
      EXPECT_EQ(res.body(), kOwnOnly) << c.target;
    }
  }
}

}  // namespace
}  // namespace tulvo::server
