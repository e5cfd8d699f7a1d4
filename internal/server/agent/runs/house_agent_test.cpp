// The house agent end to end: the built-in agent script runs the stand-in
// Claude Code with the house model's environment, whose model requests go
// through the host's relay to a stand-in of the cloud's model service.
#include "internal/server/agent/runs/builtin_agent_fixture_test.h"
#include "internal/server/agent/setup/program_setup.h"
#include "internal/server/host/told_test.h"
#include "internal/server/model/fake_account_test.h"
#include "internal/server/model/relay.h"
#include "internal/testdir/stand_in.h"

namespace tulvo::runs {
namespace {

using testing::json;
using testing::ScopedEnv;
using testdir::StandIn;
using namespace std::chrono_literals;

// A streamed answer as the model service sends it, cut inside an event.
std::string streamOf(const std::string& text, double credits) {
  // Four events, each ended by an empty line. The text travels in the one content_block_delta, and
  // the credits in the usage of message_delta as tulvo_credits, the number the run is expected to
  // end with.
  const std::string events =
      "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"m1\"}}\n\n"
      "event: content_block_delta\ndata: " +
      json{{"type", "content_block_delta"},
           {"index", 0},
           {"delta", {{"type", "text_delta"}, {"text", text}}}}
          .dump() +
      "\n\nevent: message_delta\ndata: " +
      json{{"type", "message_delta"}, {"usage", {{"output_tokens", 4}, {"tulvo_credits", credits}}}}
          .dump() +
      "\n\nevent: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
  return events;
}

struct HouseAgent : testing::BuiltinAgent {
  // The user's own key must not reach the house model's program.
  ScopedEnv userKey{"ANTHROPIC_API_KEY", "sk-user-own"};
  std::shared_ptr<model::testing::FakeAccount> acct =
      std::make_shared<model::testing::FakeAccount>();
  std::mutex mu;
  std::vector<StandIn::Asked> asked;
  // Has to be set before a request reaches the cloud, as calling an empty std::function throws.
  // The tests whose runs are refused leave it unset.
  std::function<void(const StandIn::Send&)> answer;
  // Declared last and so destroyed first, while the mutex, the list and the answer its handler
  // uses still exist.
  StandIn cloud{[this](const StandIn::Asked& a, const StandIn::Send& send) {
    {
      // Held for the push only and released before the answer runs, so an answer that sleeps
      // doesn't keep the list locked.
      std::lock_guard lock(mu);
      asked.push_back(a);
    }
    answer(send);
  }};

  void SetUp() override {
    BuiltinAgent::SetUp();
    acct->cloud = cloud.URL();
    h.Acct = acct;
    model::StartUp(h, setup::Forget);
    claude({{"tool", nullptr}});
  }
};

TEST_F(HouseAgent, SignedInItIsReadyAndATurnRunsThroughTheRelayCountingItsCredits) {
  answer = [](const StandIn::Send& send) {
    const std::string body = streamOf("Cut on the beat.", 1.25);
    // No Content-Length is sent: with Connection: close the body lasts until the connection ends,
    // so it can follow in pieces.
    send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
    // The first event takes 75 bytes, so the cut at 100 falls 25 bytes into the second, one letter
    // before the end of "content_block_delta". The pause makes it likely that the two pieces
    // arrive apart, and the reader has to join the split line.
    send(body.substr(0, 100));
    std::this_thread::sleep_for(20ms);
    send(body.substr(100));
  };
  json row = harness("tulvox");
  ASSERT_FALSE(row.is_null()) << "the house agent is listed first";
  EXPECT_EQ(row["status"], "ready") << row;
  EXPECT_EQ(row["note"], "With your tulvolabs account");
  EXPECT_EQ(row["name"], "Tulvo Edit");
  EXPECT_EQ(row["models"], (json{{{"id", "tulvox"},
                                  {"name", "TulvoX"},
                                  {"efforts", {"low", "medium", "high", "max"}}}}));

  runs::Run done = runTurn("Cut it to the beat", "tulvox");
  ASSERT_EQ(done.status, "done") << done.error;
  auto said = std::find_if(done.steps.begin(), done.steps.end(),
                           [](const Step& st) { return st.kind == "text"; });
  ASSERT_NE(said, done.steps.end());
  EXPECT_EQ(said->text, "Cut on the beat.") << "the model's streamed text is the run's";
  EXPECT_DOUBLE_EQ(done.credits, 1.25) << "the relay's count is billed";
  EXPECT_FALSE(done.refusal);

  // Asserted, since the lines below index the first request. It also shows that one turn made one
  // request to the cloud.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].target, "/api/model/v1/messages");
  EXPECT_EQ(asked[0].Header("authorization"), "Bearer access-1");
  EXPECT_EQ(asked[0].Header("x-tulvo-device"), "dev-7");
  EXPECT_EQ(asked[0].Header("x-tulvo-turn"), "") << "the turn's key stays with the relay";
  EXPECT_EQ(json::parse(asked[0].body).value("model", ""), "tulvox");

  auto starts = recorded("start");
  ASSERT_FALSE(starts.empty());
  const json env = starts.back()["env"];
  // The fallback "unset" tells a missing variable from a blank one: it has to be present and
  // empty.
  EXPECT_EQ(env.value("ANTHROPIC_API_KEY", "unset"), "") << "the user's key is blanked";
  EXPECT_EQ(env.value("ANTHROPIC_MODEL", ""), "tulvox");
  EXPECT_EQ(env.value("CLAUDE_CODE_SUBAGENT_MODEL", ""), "tulvox");
  // Only the start is compared, as the port differs from run to run.
  EXPECT_TRUE(env.value("ANTHROPIC_BASE_URL", "").starts_with("http://127.0.0.1:"));
  EXPECT_EQ(env.value("ANTHROPIC_AUTH_TOKEN", "").size(), 64u);
  EXPECT_FALSE(env.contains("TULVO_TEST_SECRET"));
}

// The cloud's 402 has to come through the relay and the agent with its code and can_add_credits
// intact, and a refused request counts no credits.
TEST_F(HouseAgent, OutOfCreditsTheTurnFailsWithTheCloudsRefusal) {
  answer = [](const StandIn::Send& send) {
    send(StandIn::Reply(
        402, R"({"type":"error","error":{"type":"payment_required","message":"No credits left",)"
             R"("code":"out_of_credits","can_add_credits":true}})"));
  };
  server::testing::Told told(h);
  runs::Run failed = runTurn("Cut it to the beat", "tulvox");
  EXPECT_EQ(failed.status, "failed");
  // Keeps the agent_run events and the errors and passes over whatever else was told, so the
  // comparison can be exact. It is polled at most 200 times, 50 ms apart, which makes 10 seconds
  // before the test fails.
  auto counted = [&] {
    json c = json::array();
    for (const json& item : told.All())
      if (item.value("event", "") == "agent_run" || item.contains("error")) c.push_back(item);
    return c;
  };
  // The run is seen ended just before its end is reported.
  for (int i = 0; i < 200 && counted().size() < 2; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(counted(), (json{{{"event", "agent_run"}, {"props", {{"agent", "tulvox"}, {"ok", false}}}},
                           {{"error", {"agent", "tulvox", failed.error}}}}));
  ASSERT_TRUE(failed.refusal) << failed.error;
  EXPECT_EQ(failed.refusal->code, "out_of_credits");
  EXPECT_TRUE(failed.refusal->can_add_credits);
  EXPECT_EQ(failed.credits, 0);
}

TEST_F(HouseAgent, WithoutClaudeCodeItSetsItselfUpWhenPicked) {
  // The account stays signed in, so the program is the one thing missing. The row still shows,
  // with the status "adapter", and the run is refused in the answer to its POST.
  testing::fs::remove(bin + "/claude");
  json row = harness("tulvox");
  EXPECT_EQ(row["status"], "adapter") << row;
  EXPECT_EQ(row["note"], "Sets itself up when you pick it");
  auto r = send(server::http::verb::post, "/p/p1/api/agent/runs",
                {{"prompt", "Cut"}, {"agent", "tulvox"}});
  EXPECT_EQ(r.result_int(), 503) << r.body();
  EXPECT_NE(r.body().find("Tulvo Edit is still setting itself up on this computer."),
            std::string::npos)
      << r.body();
}

TEST_F(HouseAgent, SignedOutItAsksForTheSignInAndARunIsRefused) {
  // Claude Code is still in place here, so the refusal comes from the sign-in alone.
  acct->signedIn = false;
  json row = harness("tulvox");
  EXPECT_EQ(row["status"], "signin") << row;
  EXPECT_EQ(row["note"], "Sign in to tulvolabs");
  auto r = send(server::http::verb::post, "/p/p1/api/agent/runs",
                {{"prompt", "Cut"}, {"agent", "tulvox"}});
  EXPECT_EQ(r.result_int(), 503) << r.body();
  EXPECT_NE(r.body().find("Tulvo Edit: sign in to tulvolabs"), std::string::npos) << r.body();
  // Signed out and not configured differ: the first keeps the row and asks for the sign-in, the
  // second takes the row away.
  acct->configured = false;
  EXPECT_TRUE(harness("tulvox").is_null()) << "no account set up: no house row";
}

}  // namespace
}  // namespace tulvo::runs
