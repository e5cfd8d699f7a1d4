#include "internal/server/cloud/account_routes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/account/services_fixture_test.h"
#include "internal/server/cloud/account_port.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"

namespace tulvo::cloud {
namespace {

using namespace std::chrono_literals;
using account::testing::Cloud;
using account::testing::Provider;
using account::testing::query;
using nlohmann::json;
using server::http::verb;
using server::testing::Reply;

// The real host on loopback, its account on stand-ins of the identity
// service and the cloud.
struct AccountRoutes : server::testing::HostFixture {
  Provider idp;
  Cloud site;
  testdir::TempDir acctDir{"acct"};
  std::shared_ptr<account::Account> acct;
  // Addresses the account asked to have opened, oldest first.
  std::vector<std::string> opened;
  std::unique_ptr<server::testing::Served> srv;

  void SetUp() override {
    account::Config c;
    c.ClientID = account::testing::kClient;
    c.WorkOS = idp.URL();
    c.Cloud = site.URL();
    c.Dir = acctDir.path;
    c.Store = account::Memory();
    c.Open = [this](const std::string& url) -> errs::Status {
      opened.push_back(url);
      return {};
    };
    acct = account::Account::New(c);
    // The account is set before the host's set-up, since EnsureAccount leaves one that is already
    // there and would otherwise put in one with no sign-in.
    UseAccount(h, acct);
    HostFixture::SetUp();
    srv = serveGuarded();
  }
  void TearDown() override {
    // A code sign-in polls on; the change hook runs on tasks of its own
    // that reach the host.
    acct->Cancel();
    // Gives those tasks time to finish before the server and the host they use go away.
    std::this_thread::sleep_for(100ms);
    srv.reset();
    HostFixture::TearDown();
  }
  // Requests from the page carry the token; token = false stands for the user's browser, which has
  // none.
  Reply send(verb method, const std::string& target, const std::string& body = "",
             bool token = true) {
    server::testing::Headers headers;
    if (token) headers.emplace_back("Authorization", "Bearer tok");
    return server::testing::Send(srv->Port(), method, target, headers, body);
  }
  // Parsing without exceptions turns a body that isn't JSON into a discarded value, so an
  // unexpected reply doesn't end the test with a throw.
  static json body(const Reply& r) { return json::parse(r.body(), nullptr, false); }

  // A browser sign-in started through the route: the state to bring back.
  std::string start() {
    Reply r = send(verb::post, "/api/account/login");
    EXPECT_EQ(r.result_int(), 200) << r.body();
    auto q = query(body(r).value("url", ""));
    std::lock_guard lock(idp.mu);
    idp.challenge = q["code_challenge"];
    return q["state"];
  }
};

TEST_F(AccountRoutes, BrowserSignInEndsAtTheSiteThroughAHandOff) {
  EXPECT_EQ(body(send(verb::get, "/api/account"))["state"], "signed_out");
  // The hooks below may run on other threads than the test, so the list they share is locked.
  std::mutex mu;
  std::vector<std::string> told;
  h.Near.Telemetry.Event = [&](const std::string& event, const json& props) {
    std::lock_guard lock(mu);
    told.push_back(event + " " + props.dump());
    return true;
  };
  h.Near.AccountChanged = [&](server::Host&, const std::string& why) {
    std::lock_guard lock(mu);
    told.push_back("relay " + why);
  };
  // Subscribed before the sign-in starts, or the pending event could be missed.
  auto [events, end] = h.AppSubs.Subscribe();
  std::string state = start();
  // The return address comes from the host's own URL, not from the port send() uses.
  EXPECT_EQ(query(opened.at(0))["redirect_uri"], "http://127.0.0.1:8790/api/account/callback");

  // The user's browser brings no token.
  Reply r =
      send(verb::get, "/api/account/callback?code=" + idp.code + "&state=" + state, "", false);
  ASSERT_EQ(r.result_int(), 302) << r.body();
  EXPECT_EQ(server::testing::Field(r, "Location"), site.URL() + "/api/account/handoff?code=once");
  EXPECT_EQ(server::testing::Field(r, "Cache-Control"), "no-store");
  // The site is told where to send the browser next, which is the signed-in route requested
  // further down.
  EXPECT_EQ(site.bodies.back()["next"], "http://127.0.0.1:8790/api/account/signed-in");
  json st = body(send(verb::get, "/api/account"));
  EXPECT_EQ(st["state"], "signed_in");
  EXPECT_EQ(st["user"]["email"], "ada@example.com");

  // Every page hears the account's changes on the app stream.
  std::vector<json> heard;
  // Waits up to 5 s for each message and stops after two, so a missing event fails the size check
  // and doesn't hang the test.
  for (std::string msg; heard.size() < 2 && events->Next(msg, 5s);)
    heard.push_back(json::parse(msg));
  end();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0]["type"], "account");
  EXPECT_EQ(heard[0]["why"], "pending");
  EXPECT_EQ(heard[1]["why"], "signed_in");
  EXPECT_EQ(heard[1]["account"]["state"], "signed_in");
  // The app stream is told first and the hooks after it, so hearing the second event doesn't mean
  // the hooks have run yet.
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(mu);
    // For each change the relay comes before telemetry, and pending has no telemetry event at all.
    EXPECT_EQ(told, (std::vector<std::string>{"relay pending", "relay signed_in",
                                              R"(signed_in {"method":"browser"})"}));
  }

  // The pass in the address is what makes the route report the arrival to the site, seen below as
  // its latest request.
  Reply back = send(verb::get, "/api/account/signed-in?pass=p-1", "", false);
  EXPECT_EQ(back.result_int(), 200);
  EXPECT_EQ(server::testing::Field(back, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(back.body().find("<h1>You&#39;re signed in</h1>"), std::string::npos) << back.body();
  EXPECT_EQ(site.Asked().back(), "POST /api/account/handoff/arrived");
}

// The sign-in itself must still succeed; only the trip through the site is left out, and the
// callback shows the final page itself.
TEST_F(AccountRoutes, WithTelemetryForcedOffTheSignInEndsHereWithNoHandOff) {
  // Written after the host is set up but before the callback, where the setting is asked for.
  std::ofstream(std::filesystem::path(h.App) / "policy.json") << R"({"telemetry": "OFF"})";
  std::string state = start();
  Reply r =
      send(verb::get, "/api/account/callback?code=" + idp.code + "&state=" + state, "", false);
  EXPECT_EQ(r.result_int(), 200) << r.body();
  EXPECT_NE(r.body().find("<h1>You&#39;re signed in</h1>"), std::string::npos) << r.body();
  EXPECT_EQ(body(send(verb::get, "/api/account"))["state"], "signed_in");
  // The prefix covers both the request for a hand-off and the report of the arrival.
  for (const std::string& asked : site.Asked())
    EXPECT_FALSE(asked.starts_with("POST /api/account/handoff")) << asked;
}

TEST_F(AccountRoutes, CallbacksThatDoNotFinishShowTheFailedPage) {
  struct Case {
    std::string query, line;
  };
  // Nothing has been started yet, so even a request with a code has no sign-in to belong to.
  Reply none = send(verb::get, "/api/account/callback?code=x", "", false);
  EXPECT_EQ(none.result_int(), 400);
  EXPECT_NE(none.body().find("no sign-in is waiting: start it again from the app"),
            std::string::npos);

  std::string state = start();
  // A wrong or missing state answers for itself and leaves the sign-in waiting.
  for (std::string q : {"error=access_denied", "state=nope&error=access_denied"}) {
    Reply r = send(verb::get, "/api/account/callback?" + q, "", false);
    EXPECT_EQ(r.result_int(), 400) << q;
    EXPECT_NE(r.body().find("<h1>Sign-in didn&#39;t finish</h1>"), std::string::npos) << q;
    EXPECT_NE(r.body().find("this sign-in isn&#39;t the one the app started"), std::string::npos)
        << r.body();
    // The sign-in must survive such a request, so that the user's real browser can still finish
    // it.
    EXPECT_EQ(body(send(verb::get, "/api/account"))["state"], "waiting") << q;
  }
  // With the right state the same kind of error does end the sign-in.
  Reply r =
      send(verb::get, "/api/account/callback?state=" + state + "&error=%3Cb%3Edenied", "", false);
  EXPECT_EQ(r.result_int(), 400);
  // The provider's text is escaped on the HTML page, while the JSON status below holds it as it
  // came.
  EXPECT_NE(r.body().find("<p>&lt;b&gt;denied</p>"), std::string::npos) << r.body();
  json st = body(send(verb::get, "/api/account"));
  EXPECT_EQ(st["state"], "failed");
  EXPECT_EQ(st["pending"]["error"], "<b>denied");
}

// Goes through the ways to start a sign-in and to open a page, first with a local browser and then
// on a host that other machines reach.
TEST_F(AccountRoutes, LoginOpenAndCancel) {
  Reply code = send(verb::post, "/api/account/login", R"({"method":"code"})");
  ASSERT_EQ(code.result_int(), 200) << code.body();
  EXPECT_EQ(body(code)["user_code"], "ABCD-EFGH");
  EXPECT_EQ(body(code)["page"], site.URL() + "/code");
  // A code sign-in has no browser address to open again, so this is a refusal and not a browser
  // failure.
  Reply again = send(verb::post, "/api/account/open", R"({"page":"signin"})");
  EXPECT_EQ(again.result_int(), 409);
  EXPECT_EQ(body(again)["error"], "no sign-in is waiting on the browser");
  EXPECT_EQ(body(send(verb::post, "/api/account/cancel"))["state"], "signed_out");

  start();
  Reply reopen = send(verb::post, "/api/account/open", R"({"page":"signin"})");
  ASSERT_EQ(reopen.result_int(), 200) << reopen.body();
  EXPECT_EQ(body(reopen)["url"], opened.back());
  // One opening from start() and one from the reopen; the code sign-in opened nothing.
  EXPECT_EQ(opened.size(), 2u);

  EXPECT_EQ(send(verb::post, "/api/account/open", R"({"page":"nope"})").result_int(), 400);
  Reply pricing = send(verb::post, "/api/account/open", R"({"page":"credits"})");
  // The page sends only the name credits; the path comes from the table of known pages.
  EXPECT_EQ(body(pricing)["url"], site.URL() + "/api/account/checkout?plan=pack");

  // A backend other machines reach signs in with a code only.
  h.Remote = true;
  // The body names no method, which would mean the browser on a local host.
  EXPECT_EQ(body(send(verb::post, "/api/account/login", "{}"))["method"], "code");
  Reply remote = send(verb::post, "/api/account/open", R"({"page":"pricing"})");
  EXPECT_EQ(remote.result_int(), 409);
  EXPECT_EQ(body(remote)["error"], "open it from this browser");
}

TEST_F(AccountRoutes, DevicesAndRemovingThisOne) {
  std::string state = start();
  ASSERT_EQ(send(verb::get, "/api/account/callback?code=" + idp.code + "&state=" + state, "", false)
                .result_int(),
            302);
  std::string me = body(send(verb::get, "/api/account"))["device"];
  // The site's list holds just the id and name, so the this mark checked below is added on the
  // app's side.
  site.devices = {{{"id", me}, {"name", "here"}}};
  Reply list = send(verb::get, "/api/account/devices");
  ASSERT_EQ(list.result_int(), 200) << list.body();
  EXPECT_EQ(body(list)["devices"][0]["this"], true);

  Reply gone = send(verb::delete_, "/api/account/devices/" + me);
  ASSERT_EQ(gone.result_int(), 200) << gone.body();
  // Removing its own device leaves the app signed out, which is why the next list fails.
  EXPECT_EQ(body(gone)["signed_in"], false);
  Reply out = send(verb::get, "/api/account/devices");
  EXPECT_EQ(out.result_int(), 502);
  // The account's own reason follows the general prefix, even though the cause here is the missing
  // sign-in.
  EXPECT_EQ(body(out)["error"], "Couldn't reach tulvolabs: not signed in");
}

TEST_F(AccountRoutes, AScriptMayNotReachTheAccount) {
  // Built by hand and given straight to the routes, so that the caller kind can be set directly
  // and the 403 comes from the route's own check.
  server::Request req;
  req.msg = {verb::get, "/api/account", 11};
  req.path = "/api/account";
  req.caller = server::callerKind::byScript;
  server::Response res;
  h.Reg.None->Mux.Serve(res, req);
  EXPECT_EQ(res.result_int(), 403);
  // The two pages the browser comes back to still need this host's name.
  Reply foreign = server::testing::Send(srv->Port(), verb::get, "/api/account/signed-in",
                                        {{"Host", "evil.example"}});
  // The signed-in page takes requests without a token, but a Host header that names another
  // machine is still refused.
  EXPECT_EQ(foreign.result_int(), 403);
}

TEST(Account, AHostStartedWithoutOneHasAnAccountWithNoSignIn) {
  testdir::TempDir tmp{"noacct"};
  server::Host h;
  h.App = tmp.path;
  h.Near.Routes = server::RouteTable("");
  // Setting up the host registers the account routes, and that step fills in the absent account.
  server::initHost(h);
  ASSERT_TRUE(h.Acct);
  EXPECT_EQ(h.Acct->Status()["state"], "off");
  // Asking for a token gives an error the caller can handle, not a null account to guard against.
  auto token = h.Acct->AccessToken({});
  EXPECT_EQ(token.error().message(), account::kNotSignedIn);
}

}  // namespace
}  // namespace tulvo::cloud
