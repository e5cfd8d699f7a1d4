/*
 * Drives Account through sign-in, refresh, upkeep and sign-out against two local servers: idp
 * plays the identity service and cloud the site. A test scripts their answers through fields, acts
 * on the account, then checks its Status, the store, the files in tmp and the requests that
 * arrived. Config's Second shortens the account's seconds, so lapses and polling finish in
 * milliseconds. Change reports arrive from other tasks, so tests wait for them with waitFor
 * instead of reading them at once.
 */
#include "internal/account/account.h"

#include <gtest/gtest.h>

#include <re2/re2.h>
#include <thread>

#include "internal/account/file_bytes_test.h"
#include "internal/account/services_fixture_test.h"
#include "internal/testdir/testdir.h"

namespace tulvo::account {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// A store that refuses every value, as a locked keyring does.
struct RefusingStore : Secrets {
  // Stays empty whatever Set was given, so an account made later on this store finds no token.
  errs::Result<std::string> Get() override { return ErrNone(); }
  errs::Status Set(const std::string&) override { return errs::Error("the keyring is locked"); }
  errs::Status Delete() override { return {}; }
};

// gtest builds a new fixture for each test, so folder, servers and store start fresh. Within one
// test, accounts made one after another share them, which is how a restart of the app is played.
struct AccountTest : ::testing::Test {
  testdir::TempDir tmp{"account"};
  Provider idp;
  Cloud cloud;
  std::shared_ptr<Secrets> store = Memory();
  std::mutex mu;
  std::vector<std::string> opened;
  // The hook runs on tasks of its own, which may outlive the test.
  struct Heard {
    std::mutex mu;
    std::vector<std::string> whys;
  };
  // The hook captures this pointer by value, so a report that comes late still writes to a live
  // list after the fixture is gone.
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();

  // second is how long one of the account's seconds lasts: with 1ms, a limit of 600 seconds passes
  // in 0.6 s.
  Config config(std::chrono::milliseconds second = 1000ms) {
    Config c;
    c.ClientID = kClient;
    // The extra slash is deliberate: the tests expect addresses with a single slash after the
    // host, so the account has to drop it.
    c.WorkOS = idp.URL() + "/";
    c.Cloud = cloud.URL();
    c.Dir = tmp.path;
    c.Version = "1.2.3";
    c.Store = store;
    // Notes the address instead of starting a browser. It captures the fixture itself, so it must
    // not be called once the test has ended.
    c.Open = [this](const std::string& url) -> errs::Status {
      std::lock_guard lock(mu);
      opened.push_back(url);
      return {};
    };
    c.Second = second;
    return c;
  }
  std::shared_ptr<Account> make(Config c) {
    auto a = Account::New(std::move(c));
    // Set after New has returned, so a change reported during construction would not be heard.
    a->OnChange = [heard = heard](const Status&, std::string why) {
      std::lock_guard lock(heard->mu);
      heard->whys.push_back(why);
    };
    return a;
  }
  std::vector<std::string> Whys() {
    std::lock_guard lock(heard->mu);
    return heard->whys;
  }
  // Tries pred every 5 ms until it holds or the time is up, then once more, so that a long pause
  // of this thread just before the deadline does not fail the test. No lock is held around pred;
  // it has to take what it needs.
  template <class P>
  bool waitFor(P pred, std::chrono::milliseconds within = 5s) {
    for (auto end = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(5ms))
      if (pred()) return true;
    return pred();
  }
  // A browser sign-in started, with the provider told of its challenge:
  // the state the browser would bring back.
  std::string startBrowser(Account& a) {
    // Nothing connects to this address. It only goes into the sign-in link; the test plays the
    // browser and hands code and state to Callback itself.
    auto p = a.Login("", "http://127.0.0.1:9/api/account/callback");
    EXPECT_TRUE(p) << p.error().message();
    auto q = query(p->url);
    std::lock_guard lock(idp.mu);
    idp.challenge = q["code_challenge"];
    return q["state"];
  }
  // A failed ASSERT in here returns from this helper only; the test that called it is marked
  // failed but runs on.
  void signIn(Account& a) {
    std::string state = startBrowser(a);
    auto st = a.Callback(Ctx::Within(5s), idp.code, state, "");
    ASSERT_TRUE(st) << st.error().message();
    ASSERT_EQ(a.Status().state, "signed_in");
  }
};

TEST_F(AccountTest, FirstStartWritesADeviceIDThatLastsUntilTheFileGoes) {
  auto a = make(config());
  std::string id = a->Status().device;
  // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with 8, 9,
  // a or b.
  EXPECT_TRUE(RE2::FullMatch(id, "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))
      << id;
  EXPECT_EQ(FileBytes(tmp / "account.json"), "{\n  \"device\": \"" + id + "\"\n}\n");
  EXPECT_EQ(a->Status().state, "signed_out");
  signIn(*a);
  // Signing out keeps the device id, so a new account on the same folder reads the same one back.
  a->Logout(Ctx::Within(5s));
  EXPECT_EQ(make(config())->Status().device, id);
  std::filesystem::remove(tmp / "account.json");
  EXPECT_NE(make(config())->Status().device, id);
}

TEST_F(AccountTest, WithoutAClientIDOrAddressSignInIsOff) {
  // Each row lacks one of the two settings; either gap alone must turn sign-in off.
  for (auto [client, workos] : {std::pair{"", "x"}, {kClient, ""}}) {
    Config c = config();
    c.ClientID = client;
    // "x" only marks the row that gets the server's real address, which is not known before the
    // fixture runs.
    c.WorkOS = workos == std::string("x") ? idp.URL() : "";
    auto a = make(c);
    EXPECT_EQ(a->Status().state, "off");
    EXPECT_FALSE(a->Status().configured);
    auto p = a->Login("", "http://127.0.0.1:9/cb");
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message(), kErrOff);
    EXPECT_EQ(a->Refresh(Ctx::Within(1s)).error().message(), kNotSignedIn);
  }
  // Login and Refresh were both refused locally, without a request to the identity service.
  EXPECT_EQ(idp.server.Count(), 0);
}

TEST_F(AccountTest, BrowserSignInUsesPKCEAndFinishesWithTheRightState) {
  auto a = make(config());
  auto p = a->Login("browser", "http://127.0.0.1:9/api/account/callback");
  ASSERT_TRUE(p);
  // The pattern fixes the order of the parameters as well. A SHA-256 challenge is 32 bytes, which
  // take 43 characters in unpadded base64url; the 22 of the state hold 16 bytes.
  EXPECT_TRUE(RE2::FullMatch(
      p->url, RE2::QuoteMeta(idp.URL()) +
                  R"(/user_management/authorize\?client_id=client_test&code_challenge=[A-Za-z0-9_-]{43})"
                  R"(&code_challenge_method=S256&provider=authkit&redirect_uri=http%3A%2F%2F127\.0\.0\.1%3A9)"
                  R"(%2Fapi%2Faccount%2Fcallback&response_type=code&state=[A-Za-z0-9_-]{22})"))
      << p->url;
  EXPECT_EQ(a->Status().state, "waiting");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], p->url);
  auto q = query(p->url);
  // The provider needs the challenge from the link, as it would have seen it had a browser opened
  // the page.
  idp.challenge = q["code_challenge"];

  ASSERT_TRUE(a->Callback(Ctx::Within(5s), idp.code, q["state"], ""));
  Status st = a->Status();
  EXPECT_EQ(st.state, "signed_in");
  ASSERT_TRUE(st.user);
  EXPECT_EQ(st.user->name, "Ada Lovelace");
  EXPECT_EQ(st.method, "browser");
  EXPECT_FALSE(st.pending);
  EXPECT_EQ(*store->Get(), "refresh-1");
  // The device is registered with this machine's particulars.
  ASSERT_EQ(cloud.Asked(), std::vector<std::string>{"POST /api/account/devices"});
  EXPECT_EQ(cloud.bodies[0]["os"], "linux");
  EXPECT_EQ(cloud.bodies[0]["arch"], "amd64");
  EXPECT_EQ(cloud.bodies[0]["id"], st.device);
  EXPECT_EQ(cloud.bodies[0]["app_version"], "1.2.3");
  // Waits for the exact list, so a report too many or out of order fails here too.
  EXPECT_TRUE(waitFor([&] { return Whys() == std::vector<std::string>{"pending", "signed_in"}; }));
  // A callback after the end finds nothing waiting.
  EXPECT_EQ(a->Callback(Ctx::Within(5s), idp.code, q["state"], "").error().message(),
            "no sign-in is waiting: start it again from the app");
}

TEST_F(AccountTest, AWrongStateIsRefusedBeforeTheErrorIsRead) {
  auto a = make(config());
  std::string state = startBrowser(*a);
  // The first letter changed to one it is not, so the random state never matches by chance.
  const std::string changed = (state[0] == 'x' ? "y" : "x") + state.substr(1);
  // Empty, same length with one letter changed, and the right state with a letter added: a
  // comparison of prefixes would let the last one through.
  for (const std::string& wrong : std::vector<std::string>{"", changed, state + "x"}) {
    auto st = a->Callback(Ctx::Within(5s), idp.code, wrong, "access_denied");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(),
              "this sign-in isn't the one the app started: start it again from the app");
    // A stray callback must not end the sign-in: the real one can still arrive.
    EXPECT_EQ(a->Status().state, "waiting") << wrong;
  }
  // The state is checked before the code is used, so no code was exchanged.
  EXPECT_EQ(idp.authenticates, 0);
  // With the right state the error is the sign-in's end.
  auto st = a->Callback(Ctx::Within(5s), "", state, "access_denied");
  EXPECT_EQ(st.error().message(), "access_denied");
  EXPECT_EQ(a->Status().state, "failed");
  EXPECT_EQ(a->Status().pending->error, "access_denied");
  // Cancel also clears a sign-in that has already failed.
  a->Cancel();
  EXPECT_EQ(a->Status().state, "signed_out");
}

TEST_F(AccountTest, TheAnswersTokenIsChecked) {
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  struct Case {
    const char* what;
    json claims;
    std::string error;  // empty: signed in
  };
  // A slash at the end of the issuer is the one difference let through. An exp 5 seconds ago is
  // already too late. The token for user_2 passes verification itself and is refused afterwards,
  // when check compares its sub with the user who signed in.
  std::vector<Case> cases = {
      {"another issuer", {{"iss", "https://other.example"}}, kNotSigned},
      {"no issuer", {{"iss", nullptr}}, kNotSigned},
      {"issuer with a slash", {{"iss", idp.URL() + "/"}}, ""},
      {"another client", {{"aud", "client_other"}}, kNotSigned},
      {"expired", {{"exp", now - 5}}, kExpired},
      {"another user", {{"sub", "user_2"}}, "the access token is for another account"},
  };
  for (auto& c : cases) {
    // All cases share one folder and one of them ends signed in; each starts without what the last
    // wrote to this file.
    std::filesystem::remove(tmp / "account.json");
    idp.claims = c.claims;
    auto a = make(config());
    std::string state = startBrowser(*a);
    auto st = a->Callback(Ctx::Within(5s), idp.code, state, "");
    if (c.error.empty()) {
      EXPECT_TRUE(st) << c.what << ": " << st.error().message();
      continue;
    }
    ASSERT_FALSE(st) << c.what;
    EXPECT_EQ(st.error().message(), c.error) << c.what;
    EXPECT_EQ(a->Status().state, "failed") << c.what;
    EXPECT_EQ(a->Status().pending->error, c.error) << c.what;
  }
}

TEST_F(AccountTest, AMissingKidCostsExactlyOneFetchOfTheKeySet) {
  // The cached set knows key a; tokens are signed with b.
  auto a = make(config());
  signIn(*a);
  // With no jwks.json yet, the first verification runs on an empty key set and fails; the one
  // fetch supplies key a and writes the cache.
  EXPECT_EQ(idp.jwksFetches, 1);
  EXPECT_NE(FileBytes(tmp / "jwks.json").find("\"kid\":\"a\""), std::string::npos);
  a->Logout(Ctx::Within(5s));

  // The cache still holds only a, so a token signed with b fails once, the set is fetched and the
  // file replaced: two fetches so far.
  idp.signer = "b";
  idp.published = {"a", "b"};
  signIn(*a);
  EXPECT_EQ(idp.jwksFetches, 2);
  EXPECT_NE(FileBytes(tmp / "jwks.json").find("\"kid\":\"b\""), std::string::npos);
  a->Logout(Ctx::Within(5s));
  signIn(*a);  // the cache now holds b
  EXPECT_EQ(idp.jwksFetches, 2);
  a->Logout(Ctx::Within(5s));

  // A key the fresh set lacks too: refused after the one fetch.
  idp.published = {"a"};
  // check reads the file on every call, so removing it empties the cache. If it stayed, b would
  // still be found there and the token accepted.
  std::filesystem::remove(tmp / "jwks.json");
  std::string state = startBrowser(*a);
  EXPECT_EQ(a->Callback(Ctx::Within(5s), idp.code, state, "").error().message(), kNotSigned);
  // One more than before: the second verification's failure is final and does not lead to another
  // fetch.
  EXPECT_EQ(idp.jwksFetches, 3);
}

TEST_F(AccountTest, DeviceCodePollingHonoursSlowDown) {
  constexpr auto unit = 40ms;
  // An interval of 0 must not mean polling without pause; the account is expected to wait one
  // second instead.
  idp.device["interval"] = 0;
  // With the complete address empty, the link falls back to the plain verification address.
  idp.device["verification_uri_complete"] = "";
  // Four answers that keep the sign-in waiting; the fifth poll finds the list used up and
  // succeeds.
  idp.polls = {{{"error", "authorization_pending"}},
               {{"error", "slow_down"}},
               {{"error", "slow_down"}},
               {{"error", "authorization_pending"}}};
  auto a = make(config(unit));
  auto start = std::chrono::steady_clock::now();
  auto p = a->Login("code", "");
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_EQ(p->url, "https://id.example/device");
  EXPECT_EQ(p->user_code, "ABCD-EFGH");
  EXPECT_EQ(p->page, cloud.URL() + "/code");
  ASSERT_TRUE(waitFor([&] { return a->Status().state == "signed_in"; }, 10s));
  std::vector<std::chrono::steady_clock::time_point> at;
  {
    std::lock_guard lock(idp.mu);
    at = idp.polledAt;
  }
  // Each slow_down adds 5 seconds for good: 1, 1, then 1 + 5 = 6, then 6 + 5 = 11, and 11 again
  // after a plain pending. That is 30 units, or 1.2 s at 40 ms.
  ASSERT_EQ(at.size(), 5u);
  // One unit before the first poll, one after pending, then 6 and 11.
  std::vector<std::chrono::milliseconds> least = {unit, unit, 6 * unit, 11 * unit, 11 * unit};
  auto before = start;
  for (size_t i = 0; i < at.size(); ++i) {
    // Only lower bounds are checked, as a busy machine may poll later but must never poll sooner.
    EXPECT_GE(at[i] - before, least[i]) << "poll " << i;
    before = at[i];
  }
  EXPECT_EQ(a->Status().method, "code");
}

TEST_F(AccountTest, DeviceCodeRefusalsFailTheSignIn) {
  for (std::string word : {"expired_token", "access_denied"}) {
    idp.polls = {{{"error", word}}};
    auto a = make(config(10ms));
    ASSERT_TRUE(a->Login("code", ""));
    ASSERT_TRUE(waitFor([&] { return a->Status().state == "failed"; })) << word;
    EXPECT_EQ(a->Status().pending->error, word);
    // expired is for a sign-in that ran out on the account's own clock, as in SignInsLapse; the
    // service's expired_token counts as an ordinary error.
    EXPECT_FALSE(a->Status().pending->expired);
  }
}

TEST_F(AccountTest, ACancelledCodeSignInPollsNoMore) {
  // Enough pending answers that the sign-in cannot succeed before it is cancelled.
  idp.polls = std::deque<json>(100, json{{"error", "authorization_pending"}});
  auto a = make(config(10ms));
  ASSERT_TRUE(a->Login("code", ""));
  ASSERT_TRUE(waitFor([&] { return idp.server.Count() >= 3; }));
  a->Cancel();
  // Lets a poll already on its way arrive before the count is taken; the next 100 ms are ten of
  // the account's seconds, in which nothing more may come.
  std::this_thread::sleep_for(50ms);
  int after = idp.server.Count();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(idp.server.Count(), after);
  EXPECT_EQ(a->Status().state, "signed_out");
}

TEST_F(AccountTest, SignInsLapse) {
  // A browser sign-in lasts 600 seconds; a code one at least 60.
  auto a = make(config(1ms));
  std::string state = startBrowser(*a);
  ASSERT_TRUE(waitFor([&] { return a->Status().state == "failed"; }));
  EXPECT_TRUE(a->Status().pending->expired);
  EXPECT_EQ(a->Status().pending->error, "this sign-in expired: start again");
  EXPECT_EQ(a->Callback(Ctx::Within(5s), idp.code, state, "").error().message(),
            "no sign-in is waiting: start it again from the app");

  // 30 is raised to the minimum of 60, so at 2 ms a second the lapse comes after 120 ms, not 60.
  // The interval of 100 puts the first poll at 200 ms, so no answer can end the sign-in earlier.
  idp.device["expires_in"] = 30;
  idp.device["interval"] = 100;
  auto b = make(config(2ms));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(b->Login("code", ""));
  ASSERT_TRUE(waitFor([&] { return b->Status().state == "failed"; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);
  EXPECT_TRUE(b->Status().pending->expired);
}

TEST_F(AccountTest, AStoreThatRefusesKeepsTheSignInForThisRunOnly) {
  store = std::make_shared<RefusingStore>();
  auto a = make(config());
  signIn(*a);
  EXPECT_TRUE(a->Status().this_run_only);
  // The sign-in still refreshes from memory.
  idp.lifetime = 10;
  // The store gives nothing back, so this passes only if the refresh token is also held in memory.
  ASSERT_TRUE(a->Refresh(Ctx::Within(5s)));
  // The next start finds no token in the store: signed out, quietly.
  auto next = make(config());
  EXPECT_EQ(next->Status().state, "signed_out");
}

TEST_F(AccountTest, ConcurrentRefreshesMakeOneRequest) {
  idp.lifetime = 10;  // within 30 s of its end: every caller wants a fresh one
  auto a = make(config());
  signIn(*a);
  int before = idp.refreshes;  // registering the device took one already
  std::string token = *store->Get();
  // A slow answer keeps the first refresh running while the other callers arrive, so they have to
  // join it.
  idp.refreshTakes = 200ms;
  std::vector<std::thread> callers;
  std::vector<errs::Result<std::string>> got(8, errs::Error("not run"));
  for (size_t i = 0; i < got.size(); ++i)
    callers.emplace_back([&, i] { got[i] = a->AccessToken(Ctx::Within(5s)); });
  for (auto& t : callers) t.join();
  EXPECT_EQ(idp.refreshes, before + 1);
  for (auto& g : got) {
    ASSERT_TRUE(g) << g.error().message();
    // The callers that waited get the token of the shared refresh, not errors or tokens of their
    // own.
    EXPECT_EQ(*g, *got[0]);
  }
  EXPECT_EQ(a->Status().state, "signed_in");
  // The refresh also replaced the refresh token, and the new one must reach the store.
  EXPECT_NE(*store->Get(), token);
}

TEST_F(AccountTest, AnAccessTokenWithTimeLeftIsKept) {
  // Just over the 30-second margin, with 5 seconds to spare for the test's own running time.
  idp.lifetime = 31 + 5;
  auto a = make(config());
  signIn(*a);
  ASSERT_TRUE(a->AccessToken(Ctx::Within(5s)));
  EXPECT_EQ(idp.refreshes, 0);
  // Applies to tokens issued from now on. Refresh fetches one that lasts 30 seconds, which is
  // already inside the margin, so AccessToken refreshes again: two in all.
  idp.lifetime = 30;
  ASSERT_TRUE(a->Refresh(Ctx::Within(5s)));
  ASSERT_TRUE(a->AccessToken(Ctx::Within(5s)));
  EXPECT_EQ(idp.refreshes, 2);
}

TEST_F(AccountTest, ARefusedRefreshSignsOutAnotherFailureDoesNot) {
  auto a = make(config());
  signIn(*a);
  // A server error says nothing about the token, so the sign-in is kept; invalid_grant below means
  // it is no longer accepted, and the account signs out and clears the store.
  idp.refreshRefusal = {{"status", 500}, {"error", "server_error"}};
  EXPECT_FALSE(a->Refresh(Ctx::Within(5s)));
  EXPECT_EQ(a->Status().state, "signed_in");
  idp.refreshRefusal = {{"status", 400}, {"error", "invalid_grant"}};
  auto st = a->Refresh(Ctx::Within(5s));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "invalid_grant");
  EXPECT_EQ(a->Status().state, "signed_out");
  EXPECT_TRUE(IsNone(store->Get().error()));
  EXPECT_TRUE(waitFor([&] { return Whys().back() == "revoked"; }));
}

TEST_F(AccountTest, SignOutRemovesTheSecretAndThisDevice) {
  // A store on disk, so the test can see the file itself disappear.
  store = File(tmp / "keyring.json");
  auto a = make(config());
  signIn(*a);
  EXPECT_NE(FileBytes(tmp / "keyring.json").find("refresh-"), std::string::npos);
  std::string id = a->Status().device;
  a->Logout(Ctx::Within(5s));
  EXPECT_TRUE(IsNone(store->Get().error()));
  EXPECT_FALSE(std::filesystem::exists(tmp / "keyring.json"));
  EXPECT_EQ(a->Status().state, "signed_out");
  EXPECT_EQ(cloud.Asked().back(), "DELETE /api/account/devices/" + id);
  // "ey" is how a JWT begins, being base64 for the opening {" of its header. The removal still
  // needs an access token, so it must be asked for before the sign-in is forgotten.
  EXPECT_TRUE(cloud.bearers.back().starts_with("Bearer ey"));
  EXPECT_EQ(FileBytes(tmp / "account.json"), "{\n  \"device\": \"" + id + "\"\n}\n");
  EXPECT_TRUE(waitFor([&] { return Whys().back() == "signed_out"; }));
  // A second sign-out reports nothing more.
  a->Logout(Ctx::Within(5s));
  // Gives an unwanted second report time to arrive before the list is read.
  std::this_thread::sleep_for(20ms);
  auto whys = Whys();
  EXPECT_EQ(std::count(whys.begin(), whys.end(), "signed_out"), 1);
}

TEST_F(AccountTest, DevicesAndRemovingThem) {
  auto a = make(config());
  signIn(*a);
  std::string me = a->Status().device;
  cloud.devices = {{{"id", "other"}, {"name", "desk"}}, {{"id", me}, {"name", "here"}}};
  auto list = a->Devices(Ctx::Within(5s));
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_FALSE((*list)[0].this_);
  EXPECT_TRUE((*list)[1].this_);

  // The slash is escaped as %2F, so the id stays one segment of the path. Removing another device
  // leaves this sign-in alone.
  ASSERT_TRUE(a->RemoveDevice(Ctx::Within(5s), "a/b"));
  EXPECT_EQ(cloud.Asked().back(), "DELETE /api/account/devices/a%2Fb");
  EXPECT_EQ(a->Status().state, "signed_in");
  // Removing this machine's own device amounts to signing out.
  ASSERT_TRUE(a->RemoveDevice(Ctx::Within(5s), me));
  EXPECT_EQ(cloud.Asked().back(), "DELETE /api/account/devices/" + me);
  EXPECT_EQ(a->Status().state, "signed_out");
  EXPECT_EQ(a->Devices(Ctx::Within(5s)).error().message(), kNotSignedIn);
}

TEST_F(AccountTest, PagesOpenThroughTheHandOffWhenSignedIn) {
  auto a = make(config());
  auto [url, err] = a->Page(Ctx::Within(5s), "/pricing");
  EXPECT_FALSE(err);
  EXPECT_EQ(url, cloud.URL() + "/pricing");
  EXPECT_EQ(opened.back(), url);

  signIn(*a);
  // What opens and what is returned differ here: the browser gets the hand-off link with its code,
  // the caller the plain address.
  std::tie(url, err) = a->Page(Ctx::Within(5s), "/pricing");
  EXPECT_EQ(url, cloud.URL() + "/pricing");
  EXPECT_EQ(opened.back(), cloud.URL() + "/api/account/handoff?code=once");
  EXPECT_EQ(cloud.bodies.back()["next"], "/pricing");
  // A link elsewhere is no hand-off: the plain page opens.
  cloud.handoffURL = "https://elsewhere.example/api/account/handoff?code=once";
  std::tie(url, err) = a->Page(Ctx::Within(5s), "/pricing");
  EXPECT_EQ(opened.back(), url);
  // Page falls back quietly to the plain address, while ThroughSite reports the same foreign link
  // as an error.
  EXPECT_EQ(a->ThroughSite(Ctx::Within(5s), "/x").error().message(),
            "the site answered no hand-off");

  ASSERT_TRUE(a->Arrived(Ctx::Within(5s), "pass-1"));
  EXPECT_EQ(cloud.Asked().back(), "POST /api/account/handoff/arrived");
  EXPECT_EQ(cloud.bodies.back()["code"], "pass-1");

  // A build without the site's address opens nothing, and says so.
  Config bare = config();
  bare.Cloud.clear();
  const std::size_t before = opened.size();
  std::tie(url, err) = make(bare)->Page(Ctx::Within(5s), "/pricing");
  EXPECT_EQ(url, "");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message(), kNoCloud);
  EXPECT_EQ(opened.size(), before);
}

TEST_F(AccountTest, UpkeepRefreshesAndRegistersAgainWhileSignedIn) {
  auto a = make(config(1ms));  // 5 s before the first pass, then an hour: 5 ms, 3.6 s
  signIn(*a);
  int refreshes = idp.refreshes;
  size_t asked = cloud.Asked().size();
  {
    // At the end of the block the jthread asks for a stop and joins, so Run must also return
    // promptly when told to, well before its next pass.
    std::jthread upkeep([&](std::stop_token stop) { a->Run(stop); });
    ASSERT_TRUE(waitFor([&] { return cloud.Asked().size() > asked; }));
  }
  // Exactly one pass ran. The wait above ends at the registration, so the refresh has to come
  // before it.
  EXPECT_EQ(idp.refreshes, refreshes + 1);
  EXPECT_EQ(cloud.Asked().back(), "POST /api/account/devices");
}

}  // namespace
}  // namespace tulvo::account
