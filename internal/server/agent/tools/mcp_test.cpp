// The endpoint on the wire: raw JSON-RPC bodies where the case is one no
// well-behaved client sends, and the official MCP client for the rest.
#include "internal/server/agent/tools/mcp.h"

#include <gtest/gtest.h>

#include "internal/server/agent/runs/cards_fixture_test.h"
#include "internal/server/agent/tools/mcp_fixture_test.h"
#include "internal/server/agent/tools/progress.h"

namespace tulvo::tools {
namespace {

using testing::json;

// An empty subclass of the fixture, there to give the suite its name. GoogleTest builds a new one
// for each test, so each starts with a host of its own where run r1 of thread t1 is running.
struct McpEndpoint : testing::McpFixture {};

// Compares whole answers, so a stray or missing member fails as well as a wrong value. An id
// written as null still makes the body a request and gets an answer, unlike a body with no id at
// all. A batch array is refused as a whole: its one element has id 1, yet the error's id is null.
TEST_F(McpEndpoint, AnswersTheProtocolsMethodsWithTheIdAsSent) {
  struct Case {
    std::string body;
    json want;  // the answer, whole
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":0,"method":"ping"})",
       {{"jsonrpc", "2.0"}, {"id", 0}, {"result", json::object()}}},
      {R"({"jsonrpc":"2.0","id":"7","method":"ping"})",
       {{"jsonrpc", "2.0"}, {"id", "7"}, {"result", json::object()}}},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
       {{"jsonrpc", "2.0"}, {"id", nullptr}, {"result", json::object()}}},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
       {{"jsonrpc", "2.0"},
        {"id", nullptr},
        {"error", {{"code", -32700}, {"message", "parse error"}}}}},
      {R"({"id":1,"method":)",
       {{"jsonrpc", "2.0"},
        {"id", nullptr},
        {"error", {{"code", -32700}, {"message", "parse error"}}}}},
      {R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
       {{"jsonrpc", "2.0"},
        {"id", 3},
        {"error", {{"code", -32601}, {"message", "no method resources/list"}}}}},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":[1]})",
       {{"jsonrpc", "2.0"}, {"id", 4}, {"error", {{"code", -32602}, {"message", "bad params"}}}}},
  };
  // rpc also expects HTTP status 200, so protocol errors such as -32700 and -32601 must travel in
  // the body of a successful HTTP answer.
  for (const Case& c : cases) EXPECT_EQ(rpc(c.body), c.want) << c.body;

  // The id's own spelling comes back.
  auto r = post(mcpPath(), R"({"id":"7","method":"ping"})");
  // Looks for the quotes in the raw body: an id sent as the string "7" must not come back as the
  // number 7.
  EXPECT_NE(r.body().find(R"("id":"7")"), std::string::npos) << r.body();
  EXPECT_EQ(server::testing::Field(r, "Content-Type"), "application/json");
  EXPECT_EQ(server::testing::Field(r, "Cache-Control"), "no-store");
  // The tool records keep their members in the table's order.
  auto listed = post(mcpPath(), R"({"id":2,"method":"tools/list"})");
  // The check has to read the raw text, because nlohmann's json sorts an object's members by key
  // when it parses and would hide the order they were sent in.
  EXPECT_NE(
      listed.body().find(
          R"("result":{"tools":[{"name":"inspect","title":"Read the project","description":)"),
      std::string::npos)
      << listed.body().substr(0, 200);

  // Each fragment is spliced in before the closing brace: no params, empty params, then an empty
  // version. A client that names no version gets 2025-06-18, not the newest one that an unknown
  // version gets.
  for (const char* version : {"", R"(,"params":{})", R"(,"params":{"protocolVersion":""})"})
    EXPECT_EQ(rpc(std::string(R"({"id":1,"method":"initialize")") + version +
                  "}")["result"]["protocolVersion"],
              "2025-06-18");
  // A version the endpoint speaks is echoed; any other gets its newest.
  for (auto [asked, answered] : {std::pair{"2025-03-26", "2025-03-26"},
                                 {"2025-11-25", "2025-11-25"},
                                 {"1999-01-01", "2025-11-25"},
                                 {"2099-01-01", "2025-11-25"}})
    EXPECT_EQ(rpc(std::string(R"({"id":1,"method":"initialize","params":{"protocolVersion":")") +
                  asked + R"("}})")["result"]["protocolVersion"],
              answered)
        << asked;
  json init = rpc(R"({"id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
  EXPECT_EQ(init["result"]["serverInfo"],
            json({{"name", "editor"}, {"title", "tulvolabs"}, {"version", "0.4.0"}}));
  // The tool list is declared as fixed, so a client isn't led to wait for notices that it changed.
  EXPECT_EQ(init["result"]["capabilities"], json({{"tools", {{"listChanged", false}}}}));
}

// Puts 100000 nested arrays in three places a reader might treat differently: the id, a tool's
// arguments and the progress token. Each body is well-formed JSON, so only its depth can cause the
// refusal.
TEST_F(McpEndpoint, ABodyNestedPastTheReadersBoundIsAParseError) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const json parseError = {{"code", -32700}, {"message", "parse error"}};
  for (const std::string& body : {
           R"({"id":)" + deep + R"(,"method":"ping"})",
           R"({"id":1,"method":"tools/call","params":{"name":"inspect","arguments":)" + deep + "}}",
           R"({"id":1,"method":"tools/call","params":{"name":"inspect","_meta":{"progressToken":)" +
               deep + "}}}",
       }) {
    json got = rpc(body);
    // Only the body's first 80 characters are printed on failure, as a whole one runs to more than
    // 200000.
    EXPECT_EQ(got["error"], parseError) << body.substr(0, 80);
    // Two of the bodies carry id 1 in front of the deep part, and even then the answer's id is
    // null: nothing is kept from a body that failed to parse.
    EXPECT_TRUE(got["id"].is_null());
  }
  // Two of the bodies name a real tool, inspect, and neither may get as far as running it.
  EXPECT_TRUE(auditLines().empty());
  // An ordinary request must still be answered after the three refusals.
  EXPECT_EQ(rpc(R"({"id":2,"method":"ping"})")["result"], json::object());
}

// The version header is stricter than initialize: there an unknown version is answered with the
// newest, here it ends the request with 400. The ping itself is valid, so the header alone
// decides.
TEST_F(McpEndpoint, ARequestNamingAVersionTheEndpointDoesNotSpeakIsRefused) {
  const std::string ping = R"({"id":1,"method":"ping"})";
  for (const char* version : {"2025-06-18", "2024-11-05", "2025-11-25"})
    EXPECT_EQ(post(mcpPath(), ping, {{"MCP-Protocol-Version", version}}).result_int(), 200)
        << version;
  for (const char* version : {"1999-01-01", "latest"}) {
    auto r = post(mcpPath(), ping, {{"MCP-Protocol-Version", version}});
    EXPECT_EQ(r.result_int(), 400) << version;
    // The refusal is still a JSON-RPC error, but its id is null although the ping carries id 1.
    json err = json::parse(r.body(), nullptr, false);
    EXPECT_TRUE(err["id"].is_null()) << r.body();
    EXPECT_EQ(err["error"]["code"], -32000) << r.body();
    EXPECT_NE(err["error"]["message"].get<std::string>().find("unsupported protocol version"),
              std::string::npos)
        << r.body();
  }
}

// A body without an id is a notice: it gets 202 and an empty body whatever its method. The third
// one names a real tool, which must not run, since there would be no answer to carry its result.
TEST_F(McpEndpoint, NoticesAreTakenAndGetIsRefused) {
  for (const char* body : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                           R"({"method":"notifications/cancelled","params":{"requestId":1}})",
                           R"({"method":"tools/call","params":{"name":"inspect"}})"}) {
    auto r = post(mcpPath(), body);
    EXPECT_EQ(r.result_int(), 202) << body;
    EXPECT_EQ(r.body(), "") << body;
  }
  EXPECT_TRUE(auditLines().empty()) << "a notice runs no tool";

  // The fixture's post sends only POST and adds the token itself, so this GET goes through Send
  // with the token given by hand. Without it the request could be turned away for its missing
  // token before its method counts.
  auto got = server::testing::Send(srv->Port(), server::http::verb::get, mcpPath(),
                                   {{"Authorization", "Bearer " + threadToken("p1", "t1")}});
  EXPECT_EQ(got.result_int(), 405);
  EXPECT_EQ(server::testing::Field(got, "Allow"), "POST");
  // Here error is a plain string, not the object with code and message that JSON-RPC errors have.
  EXPECT_EQ(json::parse(got.body())["error"], "this server answers POST only");
}

// Tells two cases apart. Thread t2 has a run that ended, so only its tool calls are refused while
// tools/list still works; thread t3 has no run at all, so even ping is refused.
TEST_F(McpEndpoint, ARunThatEndedOrNeverWasIsOver) {
  const json over = {{"code", -32001}, {"message", "this run is over"}};
  addRun("r2", "t2", "running");
  endRun("r2");
  // Each thread needs its own token here: the one post adds by default is made for t1 and would be
  // refused with 403 on another thread's path.
  auto call = [&](const std::string& thread, const std::string& body) {
    auto r =
        post(mcpPath(thread), body, {{"Authorization", "Bearer " + threadToken("p1", thread)}});
    return json::parse(r.body(), nullptr, false);
  };
  EXPECT_EQ(call("t2", R"({"id":5,"method":"tools/call","params":{"name":"inspect"}})")["error"],
            over);
  // Without an id the error still comes, its id null.
  json notice = call("t2", R"({"method":"tools/call","params":{"name":"inspect"}})");
  // On a thread whose run is active the same body would get 202 and nothing else. Here the caller
  // is told that the run is over.
  EXPECT_EQ(notice["error"], over);
  EXPECT_TRUE(notice["id"].is_null());
  // The ended run's thread still lists and pings.
  EXPECT_EQ(call("t2", R"({"id":6,"method":"tools/list"})")["result"]["tools"].size(), 8u);
  // A thread the project has no run of is over for every method.
  EXPECT_EQ(call("t3", R"({"id":7,"method":"ping"})")["error"], over);
}

TEST_F(McpEndpoint, AdmitsOnlyTheThreadsOwnTokenOnItsOwnPath) {
  const std::string ping = R"({"id":1,"method":"ping"})";
  // Opens the second project so that p2 names a real one, and the refusal below comes from the
  // token not fitting the path.
  open("other", "p2", "Other");
  EXPECT_EQ(post(mcpPath(), ping).result_int(), 200);
  EXPECT_EQ(post(mcpPath(), ping, {{"Authorization", "Bearer tok"}}).result_int(), 200)
      << "the host token opens every endpoint";
  // The first four cases each put one thing out of step: the path's project, the path's thread,
  // the project the token was made for, or the kind of token. A token that doesn't fit gets 403;
  // none at all gets 401.
  struct Case {
    std::string target, token;
    int want;
  } cases[] = {
      {"/p/p2/mcp/t1", threadToken("p1", "t1"), 403},  // another project's path
      {"/p/p1/mcp/t2", threadToken("p1", "t1"), 403},  // another thread
      {"/p/p1/mcp/t1", threadToken("p2", "t1"), 403},  // made for another project
      {"/p/p1/mcp/t1", std::string(server::kShellPrefix) + server::derived(h, "shell", "p1"), 403},
      {"/p/p1/mcp/t1", "", 401},
  };
  for (const Case& c : cases) {
    // The header is named even when its value is empty, because post fills in t1's own token
    // whenever Authorization is absent, and the 401 case would then be admitted.
    testing::Headers hs = {{"Authorization", c.token.empty() ? "" : "Bearer " + c.token}};
    EXPECT_EQ(post(c.target, ping, hs).result_int(), c.want) << c.target << " " << c.token;
  }
}

// The order matters: t9 must give 404 while nobody has a run of it, and the same path gives 200
// once the project-less view holds one.
TEST_F(McpEndpoint, AProjectlessPathFindsTheThreadsProjectElseNone) {
  const std::string ping = R"({"id":1,"method":"ping"})";
  testing::Headers host = {{"Authorization", "Bearer tok"}};
  EXPECT_EQ(post("/mcp/t1", ping, host).result_int(), 200) << "the open project that knows t1";
  EXPECT_EQ(post("/mcp/t9", ping, host).result_int(), 404);

  // A thread of the project-less view is its own, with its own token.
  server::Server none = h.Reg.None->View;
  {
    auto& area = runs::AgentsOf(none);
    std::lock_guard lock(area.Mu);
    area.store.Runs.push_back(runs::Run{.id = "n1", .thread = "t9", .status = "running"});
  }
  // The token is derived with an empty project id, which sets it apart from a token for a thread
  // t9 in any named project.
  auto r = post("/mcp/t9", ping, {{"Authorization", "Bearer " + threadToken("", "t9")}});
  EXPECT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(json::parse(r.body())["result"], json::object());
}

TEST_F(McpEndpoint, TheOfficialClientConnectsListsAndCalls) {
  json steps = json::array({{{"do", "hello"}},
                            {{"do", "list"}},
                            {{"do", "ping"}},
                            {{"do", "call"}, {"name", "Look"}, {"arguments", json::object()}}});
  std::vector<json> got = client(steps);
  // Stops the test here if an answer is missing, since the lines below index all four.
  ASSERT_EQ(got.size(), 4u);
  const json& hello = got[0]["ok"];
  EXPECT_EQ(hello["server"],
            json({{"name", "editor"}, {"title", "tulvolabs"}, {"version", "0.4.0"}}))
      << got[0];
  EXPECT_TRUE(hello["instructions"].get<std::string>().starts_with("The tools of a video editor"));

  std::vector<std::string> names;
  for (const json& t : got[1]["ok"]["tools"]) names.push_back(t["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"inspect", "edit", "run", "look", "keep", "import",
                                             "deliver", "settings"}));
  EXPECT_EQ(got[2]["ok"], json::object());

  // Tool names are matched by case, so Look is not look. An unknown tool comes back as a result
  // with isError set, not as a JSON-RPC error, and its hint lists the valid names.
  const json& look = got[3]["ok"]["result"];
  EXPECT_EQ(look["isError"], true) << got[3];
  EXPECT_EQ(look["structuredContent"]["error"], "no tool Look");
  EXPECT_EQ(look["structuredContent"]["hint"],
            "the tools are inspect, edit, run, look, keep, import, deliver and settings");
  // The text part holds the structured content as JSON, so a client that reads only text loses
  // nothing.
  EXPECT_EQ(json::parse(look["content"][0]["text"].get<std::string>()), look["structuredContent"]);

  // Of the client's four steps only the call leaves a trace: one step in the run and one audit
  // line. The failed call is recorded too, under the name as it was asked for.
  std::vector<runs::Step> steps1 = stepsOf("r1");
  ASSERT_EQ(steps1.size(), 1u);
  EXPECT_EQ(steps1[0].text, "Couldn't: no tool Look");
  std::vector<json> audit = auditLines();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["by"], "agent");
  EXPECT_EQ(audit[0]["run"], "r1");
  EXPECT_EQ(audit[0]["tool"], "Look");
  EXPECT_FALSE(audit[0].contains("timeline")) << "a call of no tool settles no timeline";
  EXPECT_EQ(audit[0]["error"], "no tool Look");
}

// A timeline of 70 clips on two tracks, one named with what JSON text
// escapes, so the clips read in more than one page.
std::string longTimeline(const server::Server& s) {
  engine::Timeline t;
  t.tracks.push_back({.id = "V1", .kind = "video", .name = "V1 \"talk\" <a&b> \\ é \u2028 ☃"});
  t.tracks.push_back({.id = "V2", .kind = "video", .name = "V2"});
  for (int i = 0; i < 70; ++i) {
    // Clips alternate between the tracks and follow each other without overlap: c1 is on V1 at 0,
    // c2 on V2 at 50, and c70 on V2 at 3450, ending at 3500.
    engine::Clip c;
    c.id = "c" + std::to_string(i + 1);
    c.track = i % 2 ? "V2" : "V1";
    c.src = "s1";
    c.at = 50 * i;
    c.in = 100 * i;
    c.len = 50;
    t.clips.push_back(std::move(c));
  }
  // Equals the number in the last clip's id, c70.
  t.next = 70;
  return s.Engine()->NewTimelineFrom("Long", std::move(t))->id;
}

// Asks the same question over MCP and over the plain tool route and expects equal JSON, so the two
// ways in can't drift apart. The cases include second pages and full detail.
TEST_F(McpEndpoint, InspectCarriesTheToolRoutesAnswerAsTextAndAsStructuredContent) {
  const std::string id = longTimeline(s);
  const json cases[] = {
      {{"what", "project"}},
      {{"what", "timeline"}},
      {{"what", "timeline"}, {"detail", "full"}, {"page", 2}},
      {{"what", "clips"}},
      {{"what", "clips"}, {"page", 2}, {"detail", "full"}},
  };
  int n = 0;
  // Takes each case by value, because the timeline's id is added to it.
  for (json args : cases) {
    args["timeline"] = id;
    const json call = {{"jsonrpc", "2.0"},
                       {"id", ++n},
                       {"method", "tools/call"},
                       {"params", {{"name", "inspect"}, {"arguments", args}}}};
    const json mcp = rpc(call.dump())["result"];
    // The route is called with the host's token, and the project goes in the query because the
    // path names none.
    auto route = post("/api/tools/inspect?project=p1", args.dump(),
                      {{"Authorization", "Bearer " + h.Token}});
    // Stops on a failed route, so that two matching errors can't pass for two matching answers.
    ASSERT_EQ(route.result_int(), 200) << route.body();
    EXPECT_EQ(mcp["isError"], false) << mcp;
    ASSERT_EQ(mcp["content"].size(), 1u);
    EXPECT_EQ(mcp["content"][0]["type"], "text");
    EXPECT_EQ(json::parse(mcp["content"][0]["text"].get<std::string>()), mcp["structuredContent"])
        << args;
    EXPECT_EQ(mcp["structuredContent"], json::parse(route.body())) << args;
  }

  // The official client reads the same answer.
  const json args = {{"what", "timeline"}, {"detail", "full"}, {"timeline", id}};
  std::vector<json> got =
      client(json::array({{{"do", "call"}, {"name", "inspect"}, {"arguments", args}}}));
  ASSERT_EQ(got.size(), 1u);
  const json& read = got[0]["ok"]["result"];
  EXPECT_EQ(read["isError"], false) << got[0];
  EXPECT_EQ(json::parse(read["content"][0]["text"].get<std::string>()), read["structuredContent"]);
  auto route =
      post("/api/tools/inspect?project=p1", args.dump(), {{"Authorization", "Bearer " + h.Token}});
  EXPECT_EQ(read["structuredContent"], json::parse(route.body()));
  // If there is no such track name the lookup yields an empty string, so the test fails on the
  // comparison rather than on an exception.
  EXPECT_EQ(read["structuredContent"].value(json::json_pointer("/result/tracks/0/name"), ""),
            "V1 \"talk\" <a&b> \\ é \u2028 ☃");
}

// Nothing here runs ops in this fixture: the asking tools say so before
// any card.
TEST_F(McpEndpoint, AskingToolsWhoseOpsDontRunHereAnswerSoWithoutACard) {
  runs::testing::AskTimeoutEnv bounded("5");  // a card shown in error ends, not hangs
  // Pairs the op each call should end in with the call's arguments. For import the kind picks the
  // op: media leads to media.import, sfx to media.sfx_add.
  const std::pair<std::string, json> cases[] = {
      {"media.import", {{"kind", "media"}}},
      {"media.sfx_add", {{"kind", "sfx"}}},
      {"deliver.render", {{"what", "render"}}},
      {"project.set", {{"anything", 1}}},
  };
  // Runs parallel to cases by index, so import stands twice; a new case needs an entry in both.
  const char* tools[] = {"import", "import", "deliver", "settings"};
  json steps = json::array();
  for (size_t i = 0; i < std::size(cases); ++i)
    steps.push_back({{"do", "call"}, {"name", tools[i]}, {"arguments", cases[i].second}});
  std::vector<json> got = client(steps);
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    const json& result = got[i]["ok"]["result"];
    EXPECT_EQ(result["structuredContent"]["error"], cases[i].first + " has nothing to run it here")
        << got[i];
    EXPECT_EQ(result["isError"], true);
  }
  // Counts ask steps of any status, so a card that was shown and has already ended would be found
  // too.
  EXPECT_EQ(cardsShown("r1"), 0);
}

TEST_F(McpEndpoint, ProgressComesAsAnEventStreamThatEndsWithTheAnswer) {
  {
    // The first edit of a plan-mode run waits on the plan card.
    auto& area = runs::AgentsOf(s);
    std::lock_guard lock(area.Mu);
    area.Find("r1")->plan = true;
  }
  // The beat is one setting for the whole process. It goes back to 20 s below before the first
  // ASSERT, which could otherwise leave the test early and the short beat in force for later
  // tests.
  SetProgressBeat(std::chrono::milliseconds(200));
  // Runs on a thread of its own, because the call returns only after this test has answered the
  // card.
  auto waiting = clientLater(json::array(
      {{{"do", "call"}, {"name", "edit"}, {"arguments", json::object()}, {"progress", true}}}));
  // The beats count from the card, which the client may be slow to reach
  // on a busy machine.
  for (int i = 0; i < 500 && cardsShown("r1") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // 700 ms at a beat of 200 ms leaves room for about three beats, while the test asks for just two
  // reports in all.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  answerCard("r1", "allow_once");
  std::vector<json> got = waiting.get();
  SetProgressBeat(std::chrono::seconds(20));
  ASSERT_EQ(got.size(), 1u);
  // Allowing the edit lets it go on to its empty arguments, so this error shows that the call
  // resumed after the card.
  EXPECT_EQ(got[0]["ok"]["result"]["structuredContent"]["error"], "no ops");
  const json& beats = got[0]["ok"]["progress"];
  ASSERT_GE(beats.size(), 2u) << got[0];
  EXPECT_EQ(beats[0]["progress"], 0);
  EXPECT_EQ(beats[0]["message"], "Waiting for the artist's answer in the chat");
  EXPECT_FALSE(beats[0].contains("total")) << "a total of 0 is left out";
  // Waiting makes no real progress, yet the values must rise strictly: repeated reports of 0 go
  // out as 0, 0.000001, 0.000002.
  for (size_t i = 1; i < beats.size(); ++i)
    EXPECT_GT(beats[i]["progress"].get<double>(), beats[i - 1]["progress"].get<double>());

  // On the wire: the stream's last event is the answer, then the stream ends.
  auto r = post(
      mcpPath(),
      R"({"id":9,"method":"tools/call","params":{"name":"Look","_meta":{"progressToken":"p-1"}}})",
      {{"Accept", "application/json, text/event-stream"}});
  EXPECT_EQ(server::testing::Field(r, "Content-Type"), "text/event-stream");
  EXPECT_TRUE(
      r.body().starts_with("event: message\ndata: {\"jsonrpc\":\"2.0\",\"id\":9,\"result\":"))
      << r.body();
  // A blank line closes an event in an event stream, so the answer arrives as a complete event.
  EXPECT_TRUE(r.body().ends_with("}\n\n"));
  // Without the event stream in Accept the call is answered plainly.
  auto plain =
      post(mcpPath(),
           R"({"id":9,"method":"tools/call","params":{"name":"Look","_meta":{"progressToken":1}}})",
           {{"Accept", "application/json"}});
  EXPECT_EQ(server::testing::Field(plain, "Content-Type"), "application/json");
}

// Finish writes its own bytes and closes the stream: "a" and "end" reach the wire, while the later
// Write and the second Finish add nothing.
TEST(EventStream, NothingIsWrittenAfterTheFinalEvent) {
  std::string wire;
  EventStream out([&](std::string_view bytes) {
    wire += bytes;
    return true;
  });
  out.Write("a");
  out.Finish("end");
  out.Write("late");
  out.Finish("again");
  EXPECT_EQ(wire, "aend");
}

}  // namespace
}  // namespace tulvo::tools
