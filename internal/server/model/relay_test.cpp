// The relay against a cloud stand-in on loopback: the checks at the door,
// the answer streamed unchanged, the credits and the refusals it keeps.
#include "internal/server/model/relay.h"

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/server/model/charges.h"
#include "internal/server/model/fake_account_test.h"
#include "internal/testdir/scoped_env.h"
#include "internal/testdir/stand_in.h"
#include "internal/testdir/testdir.h"
#include "internal/webclient/webclient.h"

namespace tulvo::model {
namespace {

using nlohmann::json;
using testdir::StandIn;
using namespace std::chrono_literals;

// The relay hands the body on without parsing it, so these bytes serve both as a believable
// request and as what the cloud must receive unchanged.
const std::string kAsk = R"({"model":"tulvox","max_tokens":10,"messages":[]})";

// Each test gets its own account, cloud and relay. The order of the members matters: cloud's
// handler uses asked, askedMu and answer, so it stands after them and is destroyed before them.
struct Relay : ::testing::Test {
  testdir::TempDir tmp{"relay"};
  // Shared with h.Acct, so a test can change the account or its cloud address after the relay has
  // started; the relay asks the account anew for each request.
  std::shared_ptr<testing::FakeAccount> acct = std::make_shared<testing::FakeAccount>();
  server::Host h;
  std::vector<StandIn::Asked> asked;
  std::mutex askedMu;
  // Runs on the cloud's side, outside askedMu. A test sets its own before the request that needs
  // it; this one gives a whole JSON answer worth 0.5 credits.
  std::function<void(const StandIn::Asked&, const StandIn::Send&)> answer =
      [](const StandIn::Asked&, const StandIn::Send& send) {
        send(StandIn::Reply(200, R"({"type":"message","usage":{"tulvo_credits":0.5}})"));
      };
  StandIn cloud{[this](const StandIn::Asked& a, const StandIn::Send& send) {
    {
      // The request is recorded before it is answered, so a test that has its answer finds the
      // entry there. The lock ends with the block, because an answer may wait on the test for
      // seconds.
      std::lock_guard lock(askedMu);
      asked.push_back(a);
    }
    answer(a, send);
  }};
  std::unique_ptr<ModelRelay> relay;
  std::string base, secret;

  void SetUp() override {
    h.App = tmp.path;
    // Any name will do, but not an empty one: ModelReady would then say "Not set up" and serve
    // would answer 401 before forwarding.
    h.Node = "node";
    h.Acct = acct;
    acct->cloud = cloud.URL();
    relay = std::make_unique<ModelRelay>(h);
    auto got = relay->Ensure();
    // A fatal failure here makes GoogleTest skip the test's body, so no test runs with an empty
    // base or secret.
    ASSERT_TRUE(got) << got.error().message();
    std::tie(base, secret) = *got;
  }
  // The relay keeps a reference to h, and its destructor stops the listener, so it goes first,
  // while the host, the account and the cloud still exist.
  void TearDown() override { relay.reset(); }

  webclient::Answer post(webclient::Headers headers, const std::string& path = "/v1/messages",
                         std::string body = kAsk, const std::string& method = "POST") {
    webclient::Request req{.method = method, .url = base + path, .headers = std::move(headers),
                           .body = std::move(body), .proxy = "none"};
    // For requests that must get an answer. Without one the test is marked failed, yet an empty
    // Answer comes back so that the caller's own checks still run and a loop over cases goes on.
    auto got = webclient::Do(req);
    EXPECT_TRUE(got) << got.error().message();
    return got ? *got : webclient::Answer{};
  }
  webclient::Answer post() { return post({{"Authorization", "Bearer " + secret}}); }
  // A request of the agent's, with the failure of one that got no answer.
  std::pair<std::optional<webclient::Answer>, webclient::Fault> exchange(
      std::chrono::milliseconds limit) {
    // Getting no answer is not a failure here, since some tests want just that; the caller judges
    // the pair. The limit turns an answer that does not end into a fault instead of a hang.
    return webclient::Exchange({.method = "POST",
                                .url = base + "/v1/messages",
                                .headers = {{"Authorization", "Bearer " + secret}},
                                .body = kAsk,
                                .limit = limit,
                                .proxy = "none"});
  }
  static json errorOf(const webclient::Answer& a) {
    // An answer without an "error" member gives an empty object, so a comparison fails by showing
    // the difference.
    return json::parse(a.body, nullptr, false).value("error", json::object());
  }
};

// The cases follow the order of admit: Host and Origin, then the key, then method and path. The
// 403 and 404 cases carry the right secret, so the key can't be what refused them.
TEST_F(Relay, TheDoorRefusesWhatIsNotThisEditorsAgent) {
  const std::string port = base.substr(base.rfind(':') + 1);
  std::string wrong = secret;
  // The last character is sure to change and the length stays the same, so the key is refused only
  // if the comparison reaches its very end.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  struct door {
    std::string name;
    webclient::Headers headers;
    std::string path, method;
    int status;
    std::string kind, message;
  };
  // The two 200 cases cover keyOf: an Authorization value without "Bearer " is taken whole as the
  // key, and X-Api-Key counts only when Authorization is empty.
  const std::vector<door> cases{
      {"localhost instead of 127.0.0.1",
       {{"Host", "localhost:" + port}, {"Authorization", "Bearer " + secret}},
       "/v1/messages", "POST", 403, "permission_error", "Not from this editor's agent."},
      {"a web page's Origin",
       {{"Origin", "http://127.0.0.1:" + port}, {"Authorization", "Bearer " + secret}},
       "/v1/messages", "POST", 403, "permission_error", "Not from this editor's agent."},
      {"one character of the key changed", {{"Authorization", "Bearer " + wrong}},
       "/v1/messages", "POST", 401, "authentication_error", "Sign in to tulvolabs again."},
      {"no key", {}, "/v1/messages", "POST", 401, "authentication_error",
       "Sign in to tulvolabs again."},
      {"the key as the bare header", {{"Authorization", secret}}, "/v1/messages", "POST", 200,
       "", ""},
      {"the key as X-Api-Key with Authorization empty",
       {{"Authorization", ""}, {"X-Api-Key", secret}}, "/v1/messages/count_tokens", "POST", 200,
       "", ""},
      {"a GET of the messages", {{"Authorization", "Bearer " + secret}}, "/v1/messages", "GET",
       404, "not_found_error", "Not here."},
      {"another path", {{"Authorization", "Bearer " + secret}}, "/v1/models", "POST", 404,
       "not_found_error", "Not here."},
  };
  for (const door& c : cases) {
    // Accepted cases add to the cloud's count, so each case is measured against the count just
    // before it rather than against zero.
    const int before = cloud.Count();
    auto a = post(c.headers, c.path, c.method == "GET" ? "" : kAsk, c.method);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    if (c.status == 200) {
      EXPECT_EQ(cloud.Count(), before + 1) << c.name;
      continue;
    }
    EXPECT_EQ(cloud.Count(), before) << c.name << ": nothing refused reaches the cloud";
    EXPECT_EQ(a.Header("Content-Type"), "application/json") << c.name;
    EXPECT_EQ(a.Header("Cache-Control"), "no-store") << c.name;
    EXPECT_EQ(json::parse(a.body).value("type", ""), "error") << c.name;
    EXPECT_EQ(errorOf(a), (json{{"type", c.kind}, {"message", c.message}})) << c.name;
  }
}

TEST_F(Relay, ABodyOverTheLimitIsTooLargeNotTheCloudOutOfReach) {
  // One byte over the limit, 25165825 bytes, is the smallest refused length, as admit lets a body
  // of exactly kMaxModelRequest through. The secret is right, so the request gets as far as the
  // length check.
  auto a = post({{"Authorization", "Bearer " + secret}}, "/v1/messages",
                std::string(kMaxModelRequest + 1, 'x'));
  EXPECT_EQ(a.status, 413) << a.body;
  EXPECT_EQ(errorOf(a).value("type", ""), "request_too_large");
  EXPECT_EQ(cloud.Count(), 0);
  // The epoch lies before any refusal, so one recorded at any time would show up here.
  EXPECT_FALSE(relay->RefusalSince(Clock::time_point{})) << "no refusal is recorded for it";
}

TEST_F(Relay, AStreamPassesUnchangedAsItComesAndItsCreditsCountForTheTurn) {
  // Cut inside lines and events; the last line has no line feed.
  const std::vector<std::string> parts{
      "event: message_start\r\ndata: {\"type\":\"message_start\"}\r\n\r\nevent: content_blo",
      "ck_delta\ndata: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\","
      "\"text\":\"Hi\"}}\n\ndata: {\"type\":\"message_delta\",\"usage\":{\"tulvo_cr",
      "edits\":1.5}}\n\ndata: {\"type\":\"ping\",\"usage\":{\"tulvo_credits\":7}}\n\n",
      "data: {\"type\":\"message_delta\",\"usage\":{\"tulvo_credits\":2}}"};
  std::string whole;
  for (const auto& p : parts) whole += p;
  // Ties the two ends together: the agent's OnBody fulfils it once the first part has arrived, and
  // the cloud's handler waits for it before sending more.
  std::promise<void> firstSeen;
  answer = [&](const StandIn::Asked&, const StandIn::Send& send) {
    // With neither a length nor chunks, the body ends when the connection closes. The relay frames
    // it anew in chunks, so only the body's bytes can be compared, not the framing.
    send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
         "Connection: close\r\n\r\n");
    send(parts[0]);
    // The rest waits until the agent has the first part: the relay holds
    // nothing back.
    firstSeen.get_future().wait_for(10s);
    for (size_t i = 1; i < parts.size(); ++i) send(parts[i]);
  };
  std::string got;
  bool seen = false;
  webclient::Request req{
      .method = "POST",
      .url = base + "/v1/messages",
      .headers = {{"Authorization", "Bearer " + secret},
                  {"Content-Type", "application/json"},
                  {"Anthropic-Version", "2023-06-01"},
                  {"Anthropic-Beta", "tools-1"},
                  {"X-Tulvo-Turn", "turn-1"},
                  {"X-Other", "kept home"}},
      .body = kAsk,
      .limit = 20s,
      .proxy = "none",
      .OnBody = [&](std::string_view chunk) {
        got += chunk;
        // Chunks need not match the parts in size, so the total is compared. The flag keeps
        // set_value to one call; a second would throw std::future_error.
        if (!seen && got.size() >= parts[0].size()) {
          seen = true;
          firstSeen.set_value();
        }
        return true;
      }};
  const auto start = std::chrono::steady_clock::now();
  auto a = webclient::Do(req);
  ASSERT_TRUE(a) << a.error().message();
  // The three times depend on each other. A relay that held the first part back would make the
  // cloud wait its full 10 s, which is over these 8 s but under the request's limit of 20 s, so
  // the test fails here and not by a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << "the first part was held back";
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->Header("Content-Type"), "text/event-stream");
  EXPECT_EQ(a->Header("Cache-Control"), "no-cache");
  EXPECT_EQ(got, whole);

  ASSERT_EQ(asked.size(), 1u);
  const StandIn::Asked& out = asked[0];
  EXPECT_EQ(out.method, "POST");
  EXPECT_EQ(out.target, "/api/model/v1/messages");
  EXPECT_EQ(out.body, kAsk);
  EXPECT_EQ(out.Header("authorization"), "Bearer access-1");
  EXPECT_EQ(out.Header("x-tulvo-device"), "dev-7");
  EXPECT_EQ(out.Header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(out.Header("anthropic-beta"), "tools-1");
  EXPECT_EQ(out.Header("content-type"), "application/json");
  // Only the headers named in kAsked are passed on, and a header that is absent reads as empty.
  EXPECT_EQ(out.Header("x-other"), "");
  for (const auto& [name, value] : out.headers)
    EXPECT_EQ(value.find(secret), std::string::npos) << "the agent's key left in " << name;

  // 1.5 from the event cut between two parts, plus 2 from the last line without a line feed; the 7
  // sits on a ping, which is not counted. Reading it at once is sound because forward counts
  // before it sends the answer's end.
  EXPECT_DOUBLE_EQ(relay->Spent("turn-1"), 3.5);
  EXPECT_DOUBLE_EQ(relay->Spent("turn-1"), 0) << "credits are taken once";
}

TEST_F(Relay, AnAnswerInOnePieceOrWithoutABodyArrivesWholeAndEnded) {
  const std::string failed = R"({"type":"error","error":{"type":"api_error","message":"down"}})";
  // The two cases leave forward by different ways. Without a body OnBody is not called, so the
  // head and the closing chunk go out together after the exchange; with one, the head leaves with
  // the first chunk and the copy sends the end.
  struct one {
    std::string name, sent;
    int status;
    std::string body;
  } cases[] = {
      {"no body", StandIn::Reply(200, "", "text/event-stream"), 200, ""},
      {"an error in one piece", StandIn::Reply(500, failed), 500, failed},
  };
  // Set once: the cloud's thread may still be in a send when the agent has
  // its answer, so it sends a copy of the case's bytes, not the case's own.
  std::mutex mu;
  std::string sending;
  answer = [&](const StandIn::Asked&, const StandIn::Send& send) {
    std::string bytes;
    {
      std::lock_guard lock(mu);
      bytes = sending;
    }
    send(bytes);
  };
  for (const one& c : cases) {
    {
      std::lock_guard lock(mu);
      sending = c.sent;
    }
    auto [a, fault] = exchange(10s);
    ASSERT_TRUE(a) << c.name << ": the answer did not end: " << fault.message;
    EXPECT_EQ(a->status, c.status) << c.name;
    EXPECT_EQ(a->body, c.body) << c.name;
  }
}

TEST_F(Relay, ACloudAnswerThatBreaksOffEndsTheAgentsStreamEarly) {
  answer = [](const StandIn::Asked&, const StandIn::Send& send) {
    // The length promises 1000 bytes, but the event below is only 60, so the relay's exchange ends
    // without an answer. It then leaves out the closing "0" chunk, which is how the agent sees the
    // break.
    send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 1000\r\n\r\n");
    send("data: {\"type\":\"message_delta\",\"usage\":{\"tulvo_credits\":1}}\n\n");
  };
  auto [a, fault] = webclient::Exchange(
      {.method = "POST",
       .url = base + "/v1/messages",
       .headers = {{"Authorization", "Bearer " + secret}, {"X-Tulvo-Turn", "t"}},
       .body = kAsk,
       .proxy = "none"});
  EXPECT_FALSE(a) << "the agent can tell the answer did not end";
  EXPECT_DOUBLE_EQ(relay->Spent("t"), 1) << "what came is still counted";
}

// Checks the pool from both sides: a connection whose answer ended properly serves the next turn,
// and one whose answer broke off is not used again.
TEST_F(Relay, TurnsReuseTheCloudConnectionUntilOneBreaksOff) {
  // The cloud keeps its connections; its third answer breaks off.
  std::atomic<int> n{0};
  const std::string event = "data: {\"type\":\"message_delta\",\"usage\":{\"tulvo_credits\":1}}\n\n";
  StandIn kept(StandIn::Keeping{[&](const StandIn::Asked&, const StandIn::Send& send) {
    const bool cut = ++n == 3;
    send(fmt::format("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n{:x}\r\n{}\r\n",
                     event.size(), event));
    // The third answer skips the closing chunk and returns false; the others return what the last
    // send gave. The event's 60 bytes make the chunk size above "3c".
    return !cut && send("0\r\n\r\n");
  }});
  acct->cloud = kept.URL();
  struct turn {
    bool whole;
    int connections;  // the cloud's, once the turn is done
  };
  // The broken third turn still ran on the first connection, so the count rises only with the
  // fourth.
  const turn turns[] = {{true, 1}, {true, 1}, {false, 1}, {true, 2}};
  for (std::size_t i = 0; i < std::size(turns); ++i) {
    auto [a, fault] = exchange(10s);
    EXPECT_EQ(bool(a), turns[i].whole) << "turn " << i << ": " << fault.message;
    if (a) {
      EXPECT_EQ(a->body, event) << "turn " << i;
    }
    EXPECT_EQ(kept.Connections(), turns[i].connections) << "turn " << i;
  }
  // Four turns, four requests: the relay does not send the broken one a second time.
  EXPECT_EQ(kept.Count(), 4);
}

TEST_F(Relay, AnAgentThatHangsUpEndsTheCloudsAnswer) {
  std::promise<void> cloudCut;
  answer = [&](const StandIn::Asked&, const StandIn::Send& send) {
    send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
    const std::string event = "data: {\"type\":\"ping\",\"pad\":\"" + std::string(4000, 'p') + "\"}\n\n";
    // Has no end of its own: it stops only when a send fails, which happens once the relay has
    // dropped the cloud's connection.
    while (send(event)) {
    }
    cloudCut.set_value();
  };
  std::size_t got = 0;
  auto [a, fault] = webclient::Exchange({.method = "POST",
                                         .url = base + "/v1/messages",
                                         .headers = {{"Authorization", "Bearer " + secret}},
                                         .body = kAsk,
                                         .proxy = "none",
                                         .OnBody = [&](std::string_view chunk) {
                                           got += chunk.size();
                                           // Returning false gives the request up after 1 MiB. At
                                           // 4032 bytes an event that is some 260 events, so the
                                           // stream is well under way when the agent leaves.
                                           return got < (1 << 20);
                                         }});
  EXPECT_FALSE(a);
  EXPECT_GE(got, std::size_t(1) << 20);
  EXPECT_EQ(cloudCut.get_future().wait_for(20s), std::future_status::ready)
      << "the relay went on reading the cloud";
}

TEST_F(Relay, ARefusalOfTheCloudPassesThroughAndExplainsTheTurn) {
  const std::string body =
      R"({"type":"error","error":{"type":"payment_required","message":"Out of credits",)"
      R"("code":"out_of_credits","can_add_credits":true,"credits":0,"resets":"2027-01-01T00:00:00Z"}})";
  answer = [&](const StandIn::Asked&, const StandIn::Send& send) {
    send(StandIn::Reply(402, body, "application/json", {{"Retry-After", "60"}}));
  };
  // Taken before the request, because RefusalSince gives a refusal that came at or after the time
  // asked for.
  const auto before = Clock::now();
  auto a = post();
  EXPECT_EQ(a.status, 402);
  EXPECT_EQ(a.body, body);
  EXPECT_EQ(a.Header("Retry-After"), "60");
  auto r = relay->RefusalSince(before);
  ASSERT_TRUE(r);
  // The agent gets the body whole, but the record keeps only these three members; type, message
  // and credits are dropped.
  EXPECT_EQ(*r, (json{{"code", "out_of_credits"},
                      {"can_add_credits", true},
                      {"resets", "2027-01-01T00:00:00Z"}}));
  EXPECT_FALSE(relay->RefusalSince(Clock::now() + 1s)) << "an old refusal explains no new turn";
}

TEST_F(Relay, TheCloudOutOfReachIsRecordedUntilItAnswersAgain) {
  {
    StandIn gone{[](const StandIn::Asked&, const StandIn::Send&) {}};
    acct->cloud = gone.URL();
  }
  const auto before = Clock::now();
  auto a = post();
  EXPECT_EQ(a.status, 529);
  EXPECT_EQ(errorOf(a), (json{{"type", "overloaded_error"},
                              {"message", "Couldn't reach tulvolabs. Check your internet connection."}}));
  auto r = relay->RefusalSince(before);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value("code", ""), "unreachable");

  acct->cloud = cloud.URL();
  EXPECT_EQ(post().status, 200);
  // The same early time as above, so the refusal would still be found had it been kept. forward
  // clears it as soon as the headers of an answer below 300 arrive.
  EXPECT_FALSE(relay->RefusalSince(before)) << "a good answer clears an unreachable cloud";
}

TEST_F(Relay, AnAgentThatHangsUpDuringTheTokensRefreshStopsIt) {
  acct->tokenWaits = true;
  // The agent gives up after 300 ms while the fake account still holds back the token. The hang-up
  // must reach AccessToken through the watch's stop token.
  auto [a, fault] = exchange(300ms);
  EXPECT_TRUE(fault.timedOut);
  bool stopped = false;
  // Up to 1000 waits of 10 ms, about 10 s, leaving early once the stop is seen. The lock is taken
  // after each sleep, so the account can set its flag in between.
  for (int i = 0; i < 1000 && !stopped; ++i) {
    std::this_thread::sleep_for(10ms);
    std::lock_guard lock(acct->mu);
    stopped = acct->stoppedWaiting;
  }
  EXPECT_TRUE(stopped) << "the refresh went on for an agent that left";
  EXPECT_EQ(cloud.Count(), 0);
}

TEST_F(Relay, NoHouseModelNoForwarding) {
  struct state {
    std::string name;
    std::function<void()> set;
    int status;
    std::string kind, message;
  };
  // The first four are refused by ModelReady, whose reason serve ends with a full stop. The fifth
  // fails at the token while the account says it is signed in, hence 529 and not 401. The last
  // gets a token and stops in forward.
  const std::vector<state> cases{
      {"turned off in capitals", [] { ::setenv("TULVO_MODELS", "OFF", 1); }, 401,
       "authentication_error", "Turned off by your studio."},
      {"turned off by policy.json",
       [&] { std::ofstream(tmp / "policy.json") << R"({"models":"Off"})"; }, 401,
       "authentication_error", "Turned off by your studio."},
      {"signed out", [&] { acct->signedIn = false; }, 401, "authentication_error",
       "Sign in to tulvolabs."},
      {"no built-in agent", [&] { h.Node.clear(); }, 401, "authentication_error", "Not set up."},
      {"no token while signed in", [&] { acct->tokenFails = true; }, 529, "overloaded_error",
       "Couldn't reach tulvolabs. Check your internet connection."},
      {"no cloud address", [&] { acct->cloud.clear(); }, 500, "api_error",
       "The request couldn't be sent."},
  };
  // Everything is put back to a working state before c.set(), so each case differs from it in one
  // thing and their order doesn't matter.
  for (const state& c : cases) {
    ::unsetenv("TULVO_MODELS");
    std::filesystem::remove(tmp / "policy.json");
    acct->signedIn = true;
    acct->tokenFails = false;
    acct->cloud = cloud.URL();
    h.Node = "node";
    c.set();
    auto a = post();
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    EXPECT_EQ(errorOf(a), (json{{"type", c.kind}, {"message", c.message}})) << c.name;
  }
  ::unsetenv("TULVO_MODELS");
  EXPECT_EQ(cloud.Count(), 0);
}

TEST_F(Relay, OfferedAndReadyFollowThePolicyAndTheAccount) {
  EXPECT_TRUE(ModelOffered(h));
  EXPECT_EQ(ModelReady(h), std::pair(true, std::string()));
  {
    testdir::ScopedEnv off("TULVO_MODELS", "oFf");
    EXPECT_FALSE(ModelOffered(h));
  }
  {
    testdir::ScopedEnv notQuite("TULVO_MODELS", " off");
    EXPECT_TRUE(ModelOffered(h)) << "the variable is not trimmed";
  }
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the next line reads it.
  std::ofstream(tmp / "policy.json") << "{not json";
  EXPECT_TRUE(ModelOffered(h)) << "a policy that does not parse turns nothing off";
  acct->signedIn = false;
  // The reason has no full stop here; serve adds it when it makes the reason an error message.
  EXPECT_EQ(ModelReady(h), std::pair(false, std::string("Sign in to tulvolabs")));
  EXPECT_TRUE(ModelOffered(h)) << "offered while signed out, to sign in";
  acct->configured = false;
  EXPECT_FALSE(ModelOffered(h));
  h.Acct.reset();
  EXPECT_EQ(ModelReady(h), std::pair(false, std::string("Sign in to tulvolabs")));
}

TEST_F(Relay, SigningOutRefusesTheOldSecretAndTheNextEnsureMakesANewOne) {
  std::vector<std::string> forgot;
  // The fixture's unique_ptr owns the relay. The empty deleter lets the host's slot point to it
  // without deleting it a second time.
  CloudOf(h).Model = std::shared_ptr<ModelRelay>(relay.get(), [](ModelRelay*) {});
  auto forget = [&](server::Host&, const std::string& agent) { forgot.push_back(agent); };
  modelAccountChanged(h, "signed_in", forget);
  EXPECT_EQ(post().status, 200) << "signing in keeps the secret";
  modelAccountChanged(h, "pending", forget);
  modelAccountChanged(h, "signed_out", forget);
  auto a = post();
  // The Host check still passes because Reset leaves the server and its address alone. With the
  // secret now empty, admit refuses whatever key is sent.
  EXPECT_EQ(a.status, 401);
  EXPECT_EQ(errorOf(a).value("message", ""), "Sign in to tulvolabs again.");
  auto again = relay->Ensure();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->first, base);
  EXPECT_NE(again->second, secret);
  EXPECT_EQ(again->second.size(), 64u);
  // Three calls but two entries: signing in and signing out each reach forget, while "pending"
  // does not.
  EXPECT_EQ(forgot, (std::vector<std::string>{"tulvox", "tulvox"}));
}

TEST_F(Relay, CreditsNobodyTookAreForgottenADayLater) {
  Clock::time_point now = Clock::now();
  relay->Now = [&] { return now; };
  relay->Count("old", 2);
  relay->Count("", 5);
  relay->Count("none", 0);
  // One second past the 24 hours, counted from the last addition to "old".
  now += kSpentKept + 1s;
  relay->Count("new", 1);
  EXPECT_DOUBLE_EQ(relay->Spent("old"), 0);
  EXPECT_DOUBLE_EQ(relay->Spent("new"), 1);
  EXPECT_DOUBLE_EQ(relay->Spent("none"), 0);
}

TEST(Charges, CountsWhatTheCloudReports) {
  struct answer {
    std::string name, type;
    std::vector<std::string> chunks;
    double credits;
  };
  // Spaces after a JSON value are valid, so the answer would still parse; only its size can bring
  // the count to 0.
  const std::string big(kMaxCountedBody, ' ');
  // In streams, credits count only inside "usage" on a data line that parses, so the key in an
  // event's name, in text or at the top level adds nothing. The last case gives 2 + 0.5 + 0.25 =
  // 2.75, its final event having no line feed.
  const std::vector<answer> cases{
      {"a whole answer", "application/json",
       {R"({"type":"message","usage":{"tulvo_cr)", R"(edits":4.25}})"}, 4.25},
      {"a whole answer past 8 MiB", "application/json",
       {R"({"usage":{"tulvo_credits":4}})", big}, 0},
      {"a whole answer that does not parse", "application/json", {R"({"usage":)"}, 0},
      {"a stream in other letter case, CRLF lines", "Text/Event-Stream; charset=utf-8",
       {"data: {\"type\":\"message_delta\",\"usage\":{\"tulvo_credits\":1}}\r\n",
        "data:{\"type\":\"message_delta\",\"usage\":{\"tulvo_credits\":0.25}}\r\n"},
       1.25},
      {"a stream's other lines and broken events", "text/event-stream",
       {"event: tulvo_credits\n", "data: {\"type\":\"message_delta\",\"usage\":{\"tulvo_credits\":\n",
        "data: {\"type\":\"message_delta\",\"tulvo_credits\":3}\n"},
       0},
      {"many events in one chunk, the key among text and cut at the chunk's end",
       "text/event-stream",
       {"data: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\"a_b tulvo_ tulvo_credits\"}}"
        "\n\ndata: {\"type\":\"message_delta\",\"usage\":{\"tulvo_credits\":2}}\n\n_\n"
        "data: {\"type\":\"message_delta\",\"usage\":{\"tulvo_cr",
        "edits\":0.5}}\n\nevent: ping\n\ndata: {\"type\":\"message_delta\",\"usage\":{\"tulvo_",
        "credits\":0.25}}"},
       2.75},
  };
  for (const answer& c : cases) {
    Charges ch(c.type);
    // Each chunk is a write of its own, so a key or a line cut between two must be carried over to
    // the next.
    for (const auto& chunk : c.chunks) ch.Write(chunk);
    EXPECT_DOUBLE_EQ(ch.Total(), c.credits) << c.name;
  }
}

TEST_F(Relay, UsageComesFromTheCloudUnderTheAccountsToken) {
  // Each mistake gets its own message: a wrong token or device answers "who is this?", a wrong
  // path "no such page". The assertion below then prints which it was.
  answer = [](const StandIn::Asked& a, const StandIn::Send& send) {
    if (a.Header("authorization") != "Bearer access-1" || a.Header("x-tulvo-device") != "dev-7")
      send(StandIn::Reply(401, R"({"error":{"message":"who is this?"}})"));
    else if (a.target == "/api/model/usage")
      send(StandIn::Reply(200, R"({"used":12})"));
    else
      send(StandIn::Reply(404, R"({"error":{"message":"no such page"}})"));
  };
  auto got = ModelUsage(h, {});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, R"({"used":12})");

  answer = [](const StandIn::Asked&, const StandIn::Send& send) {
    send(StandIn::Reply(403, R"({"error":{"message":"Your plan has no usage page"}})"));
  };
  got = ModelUsage(h, {});
  ASSERT_FALSE(got);
  // The cloud's own message comes through as the error, not a general one made from the status.
  EXPECT_EQ(got.error().message(), "Your plan has no usage page");

  acct->signedIn = false;
  got = ModelUsage(h, {});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "Sign in to tulvolabs");
}

}  // namespace
}  // namespace tulvo::model
