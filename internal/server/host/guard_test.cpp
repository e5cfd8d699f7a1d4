/*
 * Puts a guard behind a real listener on a loopback port and checks its answers as a client sees
 * them: status, body and headers. The table behind the gate reports the caller kind and the script
 * header that reached it, so a test can see what became of them on the way. A test that needs
 * another address or allow list changes host_ and calls build again, with the listener left
 * running. The last two tests check derived and HostOnly directly, without a server.
 */
#include "internal/server/host/guard.h"

#include <gtest/gtest.h>

#include <vector>

#include "internal/server/host/callers.h"
#include "internal/server/host/script_ctx.h"
#include "internal/server/http/client_test.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {
namespace {

using testing::Field;
using testing::Headers;
using testing::Send;

// The reply texts are spelled out again, with the newline that ends them on the wire, so a changed
// wording in the gate fails here.
constexpr std::string_view kWrongHost =
    "this service doesn't answer to that name; start it with -allow-host to let it\n";
constexpr std::string_view kForeign = "not from this editor's page\n";
constexpr std::string_view kNoToken =
    "this editor wants its token: open it from the app, or with ?token=…, or send Authorization: "
    "Bearer … "
    "(tulvo and tulvo-cli read it from host.json)\n";
constexpr std::string_view kNotHere =
    "this secret isn't good for that: an agent's reaches its own conversation's tools, and its "
    "shell only "
    "reads its project\n";

// The gate of a host listening on a loopback port, in front of a table that
// reports who it was reached by.
class Gate : public ::testing::Test {
 protected:
  // The gate needs the listener's port in Addr, and the port isn't known until the listener runs.
  // So the listener starts while gate_ is still empty, and build fills it in last; the tests rely
  // on ForwardTo following gate_ whenever it is assigned.
  void SetUp() override {
    auto l = Listener::Listen("127.0.0.1:0", testing::ForwardTo(gate_));
    ASSERT_TRUE(l);
    listener_ = std::move(*l);
    port_ = std::to_string(listener_->Port());
    host_.Addr = "127.0.0.1:" + port_;
    host_.Token = NewSecret();
    host_.Key = NewSecret();
    auto report = [](Response& res, Request& req) {
      WriteJSON(res, nlohmann::json{{"caller", int(callerOf(req))},
                                    {"script", std::string(req.Header("X-Tulvo-Script"))}});
    };
    mux_.Handle("GET /api/app", appRoute(report));
    // The two "/" patterns also answer paths such as /x or /p/P/mcp/T1, so a 200 below means that
    // the gate let the request through, not that such an endpoint exists.
    mux_.Handle("GET /", report);
    mux_.Handle("POST /", report);
    build("studio.lan, Other.Host ,");
  }

  void build(std::string_view allow) {
    // The gate refers to host_, none_ and mux_ in the fixture, but takes its names and port from
    // host_ at this moment, so Addr has to be set before the call.
    gate_ = guard(
        Server{&host_, &none_}, [this](Response& res, Request& req) { mux_.Serve(res, req); },
        host_.Token, allow);
  }

  testing::Reply send(http::verb m, std::string target, Headers h = {}) {
    return Send(listener_->Port(), m, std::move(target), std::move(h));
  }
  Headers bearer(std::string t, Headers more = {}) {
    more.emplace_back("Authorization", "Bearer " + t);
    return more;
  }
  std::string threadToken(std::string_view p, std::string_view t) {
    std::string of(p);
    // The zero byte keeps project and thread apart: without it "P1" with "2" and "P" with "12"
    // would both give "P12" and so the same secret. It is added as a char, because the literal
    // "\0" would append nothing.
    of += '\0';
    of += t;
    return std::string(kThreadPrefix) + derived(host_, "thread", of);
  }
  std::string shellToken(std::string_view p) {
    return std::string(kShellPrefix) + derived(host_, "shell", p);
  }

  Host host_;
  Proj none_;
  Mux mux_;
  Service gate_;
  // Declared after the gate, the table and the host, so it is destroyed before the things its
  // requests use.
  std::unique_ptr<Listener> listener_;
  std::string port_;
};

// Checks the whole refusal; nosniff matters as it keeps a browser from taking the text for another
// type.
void expectPlain(const testing::Reply& r, int status, std::string_view body,
                 const std::string& what) {
  EXPECT_EQ(r.result_int(), status) << what;
  EXPECT_EQ(r.body(), body) << what;
  EXPECT_EQ(Field(r, "Content-Type"), "text/plain; charset=utf-8") << what;
  EXPECT_EQ(Field(r, "X-Content-Type-Options"), "nosniff") << what;
}

TEST_F(Gate, AnswersOnlyLocalAllowedAndOwnHostNames) {
  struct Case {
    std::string host;
    bool passes;
  };
  // Only the name in a Host header is compared. Its port must be well-formed but needn't be the
  // listener's: localhost:47620 passes, while localhost:99999 is out of range. The name with
  // .evil.com after the port fails because what follows the colon isn't a number.
  for (const Case& c : std::vector<Case>{{"LOCALHOST:47620", true},
                                         {"[::1]:47620", true},
                                         {"127.0.0.1", true},
                                         {"studio.lan:" + port_, true},
                                         {"other.host", true},
                                         {"evil.example", false},
                                         {"192.168.1.20:" + port_, false},
                                         {"0.0.0.0:" + port_, false},
                                         {"127.0.0.1:" + port_ + ".evil.com", false},
                                         {"localhost:", false},
                                         {"localhost:99999", false},
                                         {"me@localhost", false},
                                         {"", false}}) {
    auto r = send(http::verb::get, "/api/app", bearer(host_.Token, {{"Host", c.host}}));
    if (c.passes)
      EXPECT_EQ(r.result_int(), 200) << c.host;
    else
      expectPlain(r, 403, kWrongHost, c.host);
  }
  // The address refused above becomes the host's own, and the rebuilt gate now answers to it.
  host_.Addr = "192.168.1.20:" + port_;
  build("");
  EXPECT_EQ(send(http::verb::get, "/", bearer(host_.Token, {{"Host", "192.168.1.20:" + port_}}))
                .result_int(),
            200);
  // studio.lan was allowed by SetUp's list; build starts from a new one, so the name is refused
  // again.
  EXPECT_EQ(send(http::verb::get, "/", bearer(host_.Token, {{"Host", "studio.lan"}})).result_int(),
            403);
  // The wildcard isn't a name to answer to, even when it is the host's own address.
  host_.Addr = "0.0.0.0:" + port_;
  build("");
  EXPECT_EQ(
      send(http::verb::get, "/", bearer(host_.Token, {{"Host", "0.0.0.0:" + port_}})).result_int(),
      403);
}

TEST_F(Gate, WritesComeOnlyFromThisBackendsOwnOriginOrTheShell) {
  // A port next to the listener's, kept within 1 to 65535, so the origin fails for being another
  // port and not for being malformed.
  std::string other = std::to_string(listener_->Port() == 1 ? 2 : listener_->Port() - 1);
  struct Case {
    http::verb method;
    std::string origin;  // empty: no Origin header
    bool passes;
  };
  for (const Case& c : std::vector<Case>{
           {http::verb::post, "", true},
           {http::verb::post, "null", false},
           {http::verb::post, "http://localhost:" + port_, true},
           {http::verb::post, "http://127.0.0.1:" + port_, true},
           {http::verb::post, "http://studio.lan:" + port_, true},
           {http::verb::post, "http://localhost:" + other, false},  // another local port's page
           {http::verb::post, "http://localhost", false},
           {http::verb::post, "https://localhost:" + port_, false},
           {http::verb::post, "http://evil.example:" + port_, false},
           {http::verb::post, "http://127.0.0.1:" + port_ + ".evil.com", false},
           {http::verb::post, "http://127.0.0.1:" + port_ + "/", false},
           {http::verb::post, "http://me@127.0.0.1:" + port_, false},
           {http::verb::post, "tulvo://tulvo.localhost", true},
           {http::verb::post, "tulvo://localhost", false},
           {http::verb::post, "tulvo://evil.com", false},
           {http::verb::post, "tulvo://tulvo.localhost:" + port_, false},
           {http::verb::post, "http://tulvo.localhost", true},
           {http::verb::post, "http://tulvo.localhost:8080", false},
           {http::verb::get, "http://evil.example", true},
           {http::verb::head, "null", true},
       }) {
    Headers h = bearer(host_.Token);
    if (!c.origin.empty()) h.emplace_back("Origin", c.origin);
    auto r = send(c.method, "/x", h);
    std::string what = std::string(http::to_string(c.method)) + " " + c.origin;
    if (c.passes)
      EXPECT_EQ(r.result_int(), 200) << what;
    else
      expectPlain(r, 403, kForeign, what);
  }
}

TEST_F(Gate, RefusesARepeatedHostOrOrigin) {
  const std::string own = "127.0.0.1:" + port_;
  // One of the two values would pass by itself, so a check of a single value might let the request
  // through; the count is what refuses it.
  expectPlain(
      send(http::verb::get, "/", bearer(host_.Token, {{"Host", own}, {"Host", "evil.example"}})),
      403, kWrongHost, "two Host headers");
  expectPlain(
      send(http::verb::post, "/",
           bearer(host_.Token, {{"Origin", "http://" + own}, {"Origin", "http://evil.example"}})),
      403, kForeign, "two Origin headers");
}

TEST_F(Gate, AnswersOnTheHeadBeforeTheBodyIsSent) {
  testing::RawConn conn(listener_->Port());
  // Announces 262144000 bytes, which is 250 MiB, and sends none of them. A gate that waited for
  // the body would leave the client without an answer.
  conn.Write("POST /api/projects HTTP/1.1\r\nHost: 127.0.0.1:" + port_ +
             "\r\nContent-Length: 262144000\r\n\r\n");
  std::string reply = conn.Read(kNoToken);
  EXPECT_EQ(testing::StatusOf(reply), 401);
  EXPECT_TRUE(reply.ends_with(kNoToken)) << reply;
}

TEST_F(Gate, TakesTheHostTokenFromQueryHeaderOrCookie) {
  const std::string& t = host_.Token;
  struct Case {
    std::string target;
    Headers headers;
    int status;
  };
  // The word Bearer has to be there with its capital, and a wrong token in the query doesn't spoil
  // a right one in the header. The two account paths need no token, with or without a query, but
  // the match is on the whole path, so the same path under /p/abc does.
  for (const Case& c : std::vector<Case>{
           {"/api/app", {}, 401},
           {"/api/app", {{"Authorization", t}}, 401},
           {"/api/app", {{"Authorization", "bearer " + t}}, 401},
           {"/api/app", {{"Authorization", "Bearer " + t.substr(1)}}, 401},
           {"/api/app?token=wrong", {{"Authorization", "Bearer " + t}}, 200},
           {"/api/app?token=" + t, {}, 200},
           {"/api/app", {{"Cookie", "a=b; tulvo_token=" + t}}, 200},
           {"/api/app", {{"Cookie", "tulvo_token=nope"}}, 401},
           {"/api/account/callback", {}, 200},
           {"/api/account/signed-in?code=1", {}, 200},
           {"/p/abc/api/account/callback", {}, 401},
       }) {
    auto r = send(http::verb::get, c.target, c.headers);
    if (c.status == 401)
      expectPlain(r, 401, kNoToken, c.target);
    else
      EXPECT_EQ(r.result_int(), c.status) << c.target;
  }
}

TEST_F(Gate, HandsTheTokenOverToACookieOnPageLoads) {
  const std::string& t = host_.Token;
  // The other parameters survive but are encoded anew, so %20 comes back as a plus sign.
  auto r = send(http::verb::get, "/p/abc/?token=" + t + "&view=cut%20one");
  EXPECT_EQ(r.result_int(), 302);
  EXPECT_EQ(Field(r, "Location"), "/p/abc/?view=cut+one");
  EXPECT_EQ(Field(r, "Set-Cookie"), "tulvo_token=" + t + "; Path=/; HttpOnly; SameSite=Strict");

  // A parameter without a value gains an equals sign on the way.
  EXPECT_EQ(Field(send(http::verb::get, "/?home&token=" + t), "Location"), "/?home=");
  // Parameters come back sorted by name, and both token parameters are dropped, the one with a
  // wrong value too.
  EXPECT_EQ(Field(send(http::verb::get, "/?b=2&token=" + t + "&a=1&token=x"), "Location"),
            "/?a=1&b=2");

  // Each of these misses one condition of the hand-over: the first two by their path, the last by
  // its method. The token still opens them, but the answer comes at once, without redirect or
  // cookie.
  for (auto [m, target] :
       std::vector<std::pair<http::verb, std::string>>{{http::verb::get, "/api/app?token=" + t},
                                                       {http::verb::get, "/mcp/abc?token=" + t},
                                                       {http::verb::post, "/?token=" + t}}) {
    auto direct = send(m, target);
    EXPECT_EQ(direct.result_int(), 200) << target;
    EXPECT_EQ(Field(direct, "Set-Cookie"), "") << target;
  }
}

TEST_F(Gate, AThreadTokenOpensOnlyItsOwnMcpEndpoint) {
  std::string tok = threadToken("P", "T1");
  // The path must name both the project and the thread that the token was derived from.
  auto own = send(http::verb::post, "/p/P/mcp/T1", bearer(tok));
  EXPECT_EQ(own.result_int(), 200);
  EXPECT_EQ(nlohmann::json::parse(own.body())["caller"], int(callerKind::byThread));
  // The token is a known one used in the wrong place, so these get 403 rather than 401. The near
  // misses cover a trailing slash, another project, another thread, no project, and an extra /api
  // in front.
  for (const char* target : {"/p/P/api/timelines", "/p/P/mcp/T1/", "/p/Q/mcp/T1", "/p/P/mcp/T2",
                             "/mcp/T1", "/api/p/P/mcp/T1"})
    expectPlain(send(http::verb::post, target, bearer(tok)), 403, kNotHere, target);
  // With the first character of its prefix cut off, the token isn't recognised at all, hence 401.
  expectPlain(send(http::verb::get, "/mcp/T1", bearer(threadToken("", "T1").substr(1))), 401,
              kNoToken, "a broken prefix is no token at all");
}

TEST_F(Gate, AShellTokenOnlyReadsItsOwnProjectAndNeverAnAppRoute) {
  std::string tok = shellToken("P");
  // A shell's request can name its project in the header, as here, or in the path, as the HEAD
  // request below does.
  auto read = send(http::verb::get, "/api/timelines",
                   bearer(tok, {{"X-Tulvo-Project", "P"}, {"X-Tulvo-Script", "s"}}));
  EXPECT_EQ(read.result_int(), 200);
  auto j = nlohmann::json::parse(read.body());
  EXPECT_EQ(j["caller"], int(callerKind::byShell));
  EXPECT_EQ(j["script"], "") << "only the app and scripts may carry the script header";
  EXPECT_EQ(send(http::verb::head, "/p/P/cache/x.jpg", bearer(tok)).result_int(), 200);

  expectPlain(send(http::verb::post, "/api/timelines", bearer(tok, {{"X-Tulvo-Project", "P"}})),
              403, kNotHere, "a write");
  expectPlain(send(http::verb::get, "/api/timelines", bearer(tok)), 403, kNotHere,
              "no project named");
  expectPlain(send(http::verb::get, "/p/Q/api/timelines", bearer(tok)), 403, kNotHere,
              "another project");

  // The gate admits this one, a read that names the shell's own project. The refusal comes from
  // appRoute, which is why the body is JSON and not the gate's plain text.
  auto app = send(http::verb::get, "/api/app", bearer(tok, {{"X-Tulvo-Project", "P"}}));
  EXPECT_EQ(app.result_int(), 403);
  EXPECT_EQ(app.body(),
            "{\"error\":\"this is the app's own: a script or an agent's command changes only its "
            "project\"}\n");

  auto byApp = send(http::verb::get, "/api/app", bearer(host_.Token, {{"X-Tulvo-Script", "s"}}));
  EXPECT_EQ(nlohmann::json::parse(byApp.body())["script"], "s")
      << "the app's request keeps its header";
}

TEST_F(Gate, ALiveScriptsTokenMarksItsRequestsAndReadsOnlyAFewAppRoutes) {
  auto answer = [](Response& res, Request&) { WriteJSON(res, nlohmann::json::object()); };
  mux_.Handle("POST /api/app", appRoute(answer));
  mux_.Handle("GET /api/projects/recent", appRoute(answer));
  const std::string tok = NewSecret(16);
  // The token is good only between Enter and Remove, and nothing in its text ties it to a project.
  Scripts().Enter(tok, std::make_shared<ScriptCtx>());
  // The script header sent here is replaced by the token, so a script can't pass for another one.
  auto read = send(http::verb::post, "/api/timelines", bearer(tok, {{"X-Tulvo-Script", "other"}}));
  EXPECT_EQ(read.result_int(), 200);
  auto j = nlohmann::json::parse(read.body());
  EXPECT_EQ(j["caller"], int(callerKind::byScript));
  EXPECT_EQ(j["script"], tok) << "the header names the token it came with";
  EXPECT_EQ(send(http::verb::get, "/api/app", bearer(tok)).result_int(), 200);
  // GET on this same path was answered just above, so for app routes the method counts as well as
  // the path.
  EXPECT_EQ(send(http::verb::post, "/api/app", bearer(tok)).result_int(), 403);
  EXPECT_EQ(send(http::verb::get, "/api/projects/recent", bearer(tok)).result_int(), 403);
  Scripts().Remove(tok);
  expectPlain(send(http::verb::get, "/", bearer(tok)), 401, kNoToken, "an ended script");
}

TEST(Derived, IsTheHmacOfPurposeZeroAndDataKeyedWithTheKeyText) {
  Host h;
  h.Key = "key";
  // HMAC-SHA256(key="key", "thread\0P\0T"), worked out by Python's hmac module.
  std::string of = std::string("P") + '\0' + "T";
  // The tests above call derived on both sides and wouldn't notice a change in how it works; fixed
  // digests from another implementation do.
  EXPECT_EQ(derived(h, "thread", of),
            "86cd71c5a5bb2c10dfc2e68f8be26164719c602cd88140885f2311130210b61f");
  EXPECT_EQ(derived(h, "shell", "P"),
            "2188510c223366357ff843e8845fa637eb7c95111a16808ba6c2018b8ea12726");
}

TEST(HostOnly, CutsThePortAndBrackets) {
  EXPECT_EQ(HostOnly("LOCALHOST:47620"), "localhost");
  EXPECT_EQ(HostOnly("[::1]:47620"), "::1");
  EXPECT_EQ(HostOnly("[::1]"), "::1");
  // A bare IPv6 address has colons but no port, so its last colon mustn't be cut at.
  EXPECT_EQ(HostOnly("::1"), "::1");
  EXPECT_EQ(HostOnly("studio.lan"), "studio.lan");
  EXPECT_EQ(HostOnly(""), "");
}

}  // namespace
}  // namespace tulvo::server
