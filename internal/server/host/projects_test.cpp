/*
 * Tests how the host opens, closes and lists projects and how it picks the project for a request.
 * The choosing tests run two open projects and the project-less view with a route that echoes who
 * answered, mostly over a real loopback port and otherwise by calling which directly. The rest
 * work on real folders and compare the registry, open.json and host.json with what is expected.
 * Fake services stand in for running work, so a test can make a project busy by setting a number.
 */
#include "internal/server/host/projects.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "internal/server/host/guard.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/host/told_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/http/reply.h"
#include "internal/server/routes/project_routes.h"

namespace tulvo::server {
namespace {

using testing::HostFixture;
using testing::Reply;
using testing::slurp;

// Services that only answer what a test set.
class FakeServices : public ProjServices {
 public:
  // Empty until a test sets it, and then this project knows no thread.
  std::string thread;
  // A count above zero here or in scripts makes busy true for the project.
  Working counts;
  int64_t scripts = 0;
  int stops = 0, resets = 0, watches = 0, clears = 0;
  void Watch(std::shared_ptr<engine::Engine>) override { ++watches; }
  void PokeImports() override {}
  void Reset() override { ++resets; }
  void Stop() override { ++stops; }
  void ClearFrames() override { ++clears; }
  Working Counts() override { return counts; }
  int64_t ScriptsRunning() override { return scripts; }
  // The test for empty matters: "/mcp/" asks for an empty thread, which would otherwise match each
  // fake that has none set.
  bool KnowsThread(std::string_view t) override { return !thread.empty() && t == thread; }
};

// Valid only where MakeServices was set to build FakeServices before the project was made, as the
// cast is not checked.
FakeServices& fake(Proj& p) { return static_cast<FakeServices&>(*p.Services); }

mode_t modeOf(const std::string& path) {
  // Zeroed, so a file that can't be read for its mode gives 0 and fails the comparison.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// A host served through the gate and serveProject on a loopback port;
// every project, and the project-less view, answers any GET with its id and
// the path it was given.
class Choosing : public HostFixture {
 protected:
  void SetUp() override {
    // Set before the base SetUp, because initHost makes the project-less view there and its
    // services must be fakes as well.
    h.Near.MakeServices = [](const Server&) { return std::make_unique<FakeServices>(); };
    HostFixture::SetUp();
    echo(*h.Reg.None);
    ab = open("ab-folder", "ab", "Alpha");
    cd = open("cd-folder", "cd", "Charlie");
    ASSERT_TRUE(ab && cd);
    echo(*ab);
    echo(*cd);
    // Served last, once the routes are in place.
    srv = serveGuarded();
  }
  void TearDown() override {
    // The server goes first, since its handler uses the host and the projects that the base
    // TearDown closes.
    srv.reset();
    HostFixture::TearDown();
  }
  static void echo(Proj& p) {
    // The handler keeps a reference to the project, so the project must outlive its route. The
    // fixture's own pointers to ab and cd see to that even after a close.
    p.Mux.Handle("GET /", [&p](Response& res, Request& req) {
      WriteJSON(res, nlohmann::json{{"id", p.Id}, {"path", req.path}});
    });
  }
  Reply get(const std::string& target, testing::Headers hs = {}) {
    // The gate is given the token "tok" by the fixture, so each request carries it.
    hs.emplace_back("Authorization", "Bearer tok");
    return srv->Get(target, hs);
  }
  // "id path" of the project that answered, or the status and body.
  std::string who(const std::string& target, testing::Headers hs = {}) {
    auto r = get(target, std::move(hs));
    if (r.result_int() != 200) return std::to_string(r.result_int()) + " " + r.body();
    auto j = nlohmann::json::parse(r.body());
    // /api/app is the app state's own route; it names the project it was routed to.
    if (target.starts_with("/api/app") || target.starts_with("/api/p/zz/app"))
      return (j["project"].is_null() ? std::string() : j["project"]["id"].get<std::string>()) +
             " /api/app";
    // The folder listing belongs to no project: it answers a listing.
    if (target.starts_with("/api/fs"))
      return std::string(j.contains("entries") ? "listing" : "?") + " /api/fs";
    return j["id"].get<std::string>() + " " + j["path"].get<std::string>();
  }
  // "id path" of the project an MCP path goes to, or the refusal: the
  // endpoint itself answers GET with 405.
  std::string chosen(const std::string& path, testing::Headers hs = {}) {
    Request req;
    req.path = path;
    for (auto& [k, v] : hs) req.msg.set(k, v);
    Choice c = which(h, req);
    // The path is printed after the choice because which has cut the project prefix off it by
    // then.
    return c.proj ? c.proj->Id + " " + req.path : std::to_string(c.status) + " " + c.message;
  }
  std::shared_ptr<Proj> ab, cd;
  std::unique_ptr<testing::Served> srv;
};

TEST_F(Choosing, ThePathThenTheHeaderThenTheQueryThenTheShownProject) {
  // With cd shown, an answer from ab can only come from the request itself, and "/x", which names
  // nobody, falls to cd.
  h.Reg.Show("cd");
  const std::string notOpen =
      "404 {\"error\":\"no open project is \\\"zz\\\": tulvo.projects() lists them\"}\n";
  struct Case {
    std::string target;
    testing::Headers headers;
    std::string want;
  } cases[] = {
      {"/p/ab", {}, "ab /"},
      {"/p/ab/", {}, "ab /"},
      {"/p/ab/media/x", {{"X-Tulvo-Project", "cd"}}, "ab /media/x"},
      {"/api/p/ab/x", {}, "ab /api/x"},
      // The path comes cleaned: "/p//x" names the project x, not open.
      {"/p//x", {}, " /"},
      {"/p/", {{"X-Tulvo-Project", "ab"}}, "ab /p/"},
      {"/api/x?project=cd", {{"X-Tulvo-Project", "ab"}}, "ab /api/x"},
      {"/api/x?project=ab", {}, "ab /api/x"},
      {"/api/x?project=ALPHA", {}, "ab /api/x"},
      {"/api/fs?project=zz", {}, "listing /api/fs"},
      {"/x", {}, "cd /x"},
      // A named project that is not open: pages, /api/app and /api/events
      // go to the project-less view, other API paths are refused.
      {"/p/zz/x", {{"X-Tulvo-Project", "ab"}}, " /x"},
      {"/api/x?project=zz", {}, notOpen},
      {"/api/app?project=zz", {}, " /api/app"},
      {"/api/p/zz/app", {}, " /api/app"},
      {"/api/p/zz/x", {}, notOpen},
  };
  for (auto& c : cases) EXPECT_EQ(who(c.target, c.headers), c.want) << c.target;
  // The header names a project that isn't open, and the path isn't under "/api/", so the
  // project-less view answers before any thread is looked up.
  EXPECT_EQ(chosen("/mcp/t7", {{"X-Tulvo-Project", "zz"}}), " /mcp/t7");
  // A project can be named by the path of its file as well as by id or name. The slash binds
  // tighter than the plus, so the path is put together first.
  EXPECT_EQ(who("/api/x?project=" + tmp / "ab-folder/project.tulvo"), "ab /api/x");
  // The event stream of a project that is not open is the project-less
  // view's: it opens rather than being refused.
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket sock(io);
  // A plain socket is used because an event stream stays open, and waiting for a complete reply
  // would not end.
  sock.connect({asio::ip::make_address("127.0.0.1"), srv->Port()});
  std::string ask =
      "GET /api/events?project=zz HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer tok\r\n\r\n";
  asio::write(sock, asio::buffer(ask));
  std::string got;
  boost::system::error_code ec;
  // The error code keeps a broken connection from throwing, so the check below can print what did
  // arrive.
  asio::read_until(sock, asio::dynamic_buffer(got), ": hello\n\n", ec);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200")) << got;
}

TEST_F(Choosing, McpThreadsToTheRunAreaThatKnowsThemOtherPathsToTheShownThenTheNewest) {
  fake(*ab).thread = "t7";
  fake(*h.Reg.None).thread = "t9";
  // The shown project knows neither thread, so it must not be the one that answers for them.
  h.Reg.Show("cd");
  EXPECT_EQ(chosen("/mcp/t7"), "ab /mcp/t7");
  EXPECT_EQ(chosen("/mcp/t9"), " /mcp/t9") << "the project-less view's own thread";
  // A thread no run area knows is not the shown project's to answer.
  EXPECT_EQ(chosen("/mcp/t8"), "404 no agent thread is \"t8\"");
  // With nothing shown, current takes the last project in the list. That is cd, opened after ab,
  // until it is closed, and then ab.
  h.Reg.Show("");
  EXPECT_EQ(who("/x"), "cd /x") << "the newest";
  closeOpen(h, cd);
  EXPECT_EQ(who("/x"), "ab /x");
  closeOpen(h, ab);
  // With no project left, the project-less view answers, and its id is empty.
  EXPECT_EQ(who("/x"), " /x");
  EXPECT_EQ(who("/api/app"), " /api/app");
}

TEST_F(Choosing, AScriptWorksOnlyInItsOwnProject) {
  h.Near.ScriptProject = [this](std::string_view token) -> std::shared_ptr<Proj> {
    // Only "s1" belongs to a script; another token gives null, and the choice goes on as if no
    // token had come.
    return token == "s1" ? ab : nullptr;
  };
  Request req;
  req.path = "/p/ab/x";
  req.msg.set("X-Tulvo-Script", "s1");
  EXPECT_EQ(which(h, req).proj, ab);
  // The path is set anew because the call before cut its prefix off.
  req.path = "/x";
  req.msg.set("X-Tulvo-Project", "cd");
  // The token is looked at before the header, so "cd" in the header is not read.
  EXPECT_EQ(which(h, req).proj, ab) << "its own project, whatever the header says";
  // A project named in the path is different: the prefix is cut first, and "cd" against the
  // script's "ab" is refused.
  req.path = "/p/cd/x";
  auto c = which(h, req);
  EXPECT_EQ(c.proj, nullptr);
  EXPECT_EQ(c.status, 403);
  EXPECT_EQ(c.message, "a script the agent runs works only in its own project");
  req.msg.set("X-Tulvo-Script", "gone");
  // The refused call had already cut the path to "/x", so cd is now chosen by the header set
  // earlier.
  EXPECT_EQ(which(h, req).proj, cd) << "a token of no running script goes on as usual";
}

TEST_F(Choosing, ServingNotesSeenAndAnswersAFailedWake) {
  // Zero is older than any real request, so a later value proves that serving wrote the time.
  ab->Seen = 0;
  who("/p/ab/");
  EXPECT_GT(ab->Seen.load(), 0);
  int notes = 0;
  // Hung in after the first request, so that one is not counted.
  h.Near.Note = [&] { ++notes; };
  h.Near.Wake = [](Proj&) -> errs::Status { return errs::Error("the file is gone"); };
  auto r = get("/p/ab/");
  EXPECT_EQ(r.result_int(), 500);
  EXPECT_EQ(r.body(), "{\"error\":\"the project can't be read again: the file is gone\"}\n");
  // The view has an empty id, and serveProject wakes only projects that have one, so the failing
  // Wake isn't reached.
  EXPECT_EQ(who("/p/zz/"), " /") << "the project-less view is never woken";
  // The failed request counts as well, since Note runs before the project is chosen.
  EXPECT_EQ(notes, 2);
}

TEST_F(HostFixture, OpeningTheSameFolderAgainOrAnotherWithTheSameId) {
  auto a = open("one", "ab", "One");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Id, "ab");
  EXPECT_EQ(a->Where, tmp / "one");
  // The folder was written without timelines, so opening it made the first one.
  EXPECT_EQ(a->View.Engine()->Timelines().size(), 1u);
  EXPECT_EQ(a->View.Engine()->Timelines().front()->name, "Timeline 1");
  // Four spellings of one folder, one of them through a folder x that was not made, must lead to
  // the same project and not to a second engine on the same files.
  for (std::string again :
       {tmp / "one", tmp / "one/", tmp / "one/project.tulvo", tmp / "x/../one"}) {
    auto p = openProjectForce(h, again, false);
    ASSERT_TRUE(p) << again;
    EXPECT_EQ(*p, a) << again;
  }
  // The ids clash but the folders differ, so each newcomer gets the next free number: ab, ab-2,
  // ab-3.
  EXPECT_EQ(open("two", "ab", "Two")->Id, "ab-2");
  EXPECT_EQ(open("three", "ab", "Three")->Id, "ab-3");
  auto bare = open("bare", "", "Bare");
  ASSERT_TRUE(bare);
  // A record with no id gets one made up for it, a p followed by hex digits.
  EXPECT_TRUE(std::regex_match(bare->Id, std::regex("p[0-9a-f]+"))) << bare->Id;
  EXPECT_EQ(h.Reg.Shown(), bare) << "the last opened is shown";
  // Read from the disk, to show that the made-up id stays in the host and isn't written to the
  // file.
  EXPECT_EQ(engine::ReadProject(tmp / "bare")->id, "") << "the record keeps its own id";
}

TEST_F(HostFixture, FailedOpensLeaveTheRegistryAndOpenJsonAlone) {
  auto a = open("one", "ab", "One");
  ASSERT_TRUE(a);
  // Taken after a good open, so the failed ones have something to spoil.
  std::string before = slurp(h.App + "/open.json");

  auto none = openProjectForce(h, tmp / "empty", false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "there is no project in " + tmp / "empty");

  std::ofstream(tmp / "file") << "x";
  // The parent of this folder is a plain file, so the folder can't be made.
  auto under = use(h, testing::recordOf("cd", "Cd"), {}, tmp / "file/sub");
  EXPECT_FALSE(under);

  // The project file cannot be replaced: the engine opened is closed again.
  std::filesystem::create_directories(tmp / "blocked/project.tulvo/x");
  // A folder that isn't empty sits under the project file's name, so no file can take its place.
  auto blocked = use(h, testing::recordOf("ef", "Ef"), {}, tmp / "blocked");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().message().starts_with("the project can't be written in " +
                                                    tmp / "blocked" + ": "))
      << blocked.error().message();

  // Only the first project is left, so no failed open stayed registered.
  EXPECT_EQ(ListProjects(h).size(), 1u);
  EXPECT_EQ(slurp(h.App + "/open.json"), before);
}

TEST_F(HostFixture, AHeldProjectOpensOnlyWhenForced) {
  testing::writeProject(tmp / "held", testing::recordOf("ab", "Held"));
  std::tm t{};
  t.tm_year = 2025 - 1900;
  // Months count from 0, so 2 is March.
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 14;
  t.tm_min = 3;
  t.tm_sec = 27;
  // Minus one lets mktime work out daylight saving. The time is built as local time, so 14:03:27
  // is expected in the message whatever the machine's zone.
  t.tm_isdst = -1;
  auto at = std::chrono::system_clock::from_time_t(std::mktime(&t));
  h.Near.HeldBy = [&](const std::string& dir) -> std::optional<LockRecord> {
    if (dir == tmp / "held") return LockRecord{"STUDIO-2", at};
    return std::nullopt;
  };
  auto refused = openProjectForce(h, tmp / "held", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), errs::Kind::held);
  EXPECT_EQ(refused.error().reason(), "project_held");
  EXPECT_EQ(refused.error().message(),
            "this project is open in an editor on STUDIO-2 (it last said so at 14:03:27): close it "
            "there, or open "
            "it anyway");
  // The lock is still reported here; force alone makes the difference.
  auto forced = openProjectForce(h, tmp / "held", true);
  ASSERT_TRUE(forced) << forced.error().message();
  EXPECT_EQ((*forced)->Id, "ab");
}

TEST_F(HostFixture, TheOpenRouteAnswersAHeldProjectWithItsCodeAndAnyOtherFailureWith404) {
  testing::writeProject(tmp / "held", testing::recordOf("ab", "Held"));
  h.Near.HeldBy = [&](const std::string& dir) -> std::optional<LockRecord> {
    if (dir == tmp / "held") return LockRecord{"STUDIO-2", std::chrono::system_clock::now()};
    return std::nullopt;
  };
  testing::Served srv(
      [&](Response& res, Request& req) { OpenProjectReq(h.Reg.None->View, res, req); });
  auto openAt = [&](const std::string& path) {
    return testing::Send(srv.Port(), http::verb::post, "/", {},
                         nlohmann::json{{"path", path}}.dump());
  };
  auto held = openAt(tmp / "held");
  // The held kind becomes a 409 with a code that a client can test without reading the message.
  EXPECT_EQ(held.result_int(), 409);
  auto body = nlohmann::json::parse(held.body());
  EXPECT_EQ(body["code"], "project_held");
  EXPECT_TRUE(body["error"].get<std::string>().starts_with(
      "this project is open in an editor on STUDIO-2 ("))
      << held.body();

  // The folder exists this time, so the 404 is about the missing project in it.
  std::filesystem::create_directories(tmp / "empty");
  auto none = openAt(tmp / "empty");
  EXPECT_EQ(none.result_int(), 404);
  const std::string noProject =
      nlohmann::json{{"error", "there is no project in " + tmp / "empty"}}.dump();
  EXPECT_EQ(none.body(), noProject + "\n");
}

TEST_F(HostFixture, AProjectMadeOrOpenedIsCountedWithTheProjectsOpen) {
  testing::writeProject(tmp / "old", testing::recordOf("ab", "Old"));
  // Listens before the first request, so that both events are caught.
  testing::Told told(h);
  testing::Served srv([&](Response& res, Request& req) {
    // One server stands for both routes, told apart by the target.
    if (req.msg.target() == "/new") return NewProject(h.Reg.None->View, res, req);
    OpenProjectReq(h.Reg.None->View, res, req);
  });
  auto post = [&](const std::string& target, const nlohmann::json& body) {
    auto r = testing::Send(srv.Port(), http::verb::post, target, {}, body.dump());
    EXPECT_EQ(r.result_int(), 200) << r.body();
  };
  post("/new", {{"name", "Fresh"}, {"location", tmp.path}, {"w", 1280}, {"h", 720}, {"fps", 25}});
  post("/open", {{"path", tmp / "old"}});
  const nlohmann::json first = {{"milestone", "first_project"}};
  // The count includes the project just added: 1 after making one, 2 after opening the other. The
  // order matters too, with the milestone after each event.
  EXPECT_EQ(told.All(),
            (nlohmann::json{
                {{"event", "project_created"},
                 {"props", {{"fps", 25.0}, {"w", 1280}, {"h", 720}, {"open", 1}}}},
                first,
                {{"event", "project_opened"}, {"props", {{"open", 2}}}},
                first}));
}

TEST_F(HostFixture, OpenJsonListsTheRegistryAfterEachOpenAndClose) {
  std::string path = h.App + "/open.json";
  auto a = open("one", "ab", "One");
  auto b = open("two", "cd", "Two");
  ASSERT_TRUE(a && b);
  // Others may read this list, unlike host.json, which holds the token and is 0600.
  EXPECT_EQ(modeOf(path), 0644u);
  // Compared as exact text, so the order of the projects, the order of the keys and the one-space
  // indent are all fixed.
  EXPECT_EQ(slurp(path), "[\n {\n  \"path\": \"" + tmp / "one" +
                             "\",\n  \"id\": \"ab\",\n  \"name\": \"One\"\n },\n {\n"
                             "  \"path\": \"" +
                             tmp / "two" + "\",\n  \"id\": \"cd\",\n  \"name\": \"Two\"\n }\n]");
  auto list = readOpen(h);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].path, tmp / "two");
  closeOpen(h, a);
  closeOpen(h, b);
  // Closing the last project writes an empty list and leaves the file in place.
  EXPECT_EQ(slurp(path), "[]");
  // A damaged list counts as no projects, not as an error.
  std::ofstream(path) << "{not json";
  EXPECT_TRUE(readOpen(h).empty());
}

TEST_F(HostFixture, CloseStopsTheWorkOnceAndBusyCountsIt) {
  h.Near.MakeServices = [](const Server&) { return std::make_unique<FakeServices>(); };
  std::vector<std::string> dropped;
  h.Near.DropLock = [&](const std::string& dir) { dropped.push_back(dir); };
  auto p = open("one", "ab", "One");
  ASSERT_TRUE(p);
  auto& f = fake(*p);
  // Opening starts one watch and one reset, the baseline for the counts after the close.
  EXPECT_EQ(f.watches, 1);
  EXPECT_EQ(f.resets, 1);
  EXPECT_FALSE(busy(*p));
  // Renders and scripts are counted by different calls, so each is tried alone with the other at
  // zero.
  f.counts.renders = 1;
  EXPECT_TRUE(busy(*p));
  f.counts = {};
  f.scripts = 1;
  EXPECT_TRUE(busy(*p));

  // This pointer keeps the engine alive past the close, so its subscription can still be asked
  // whether it was closed.
  auto e = p->View.Engine();
  auto sub = e->Subscribe();
  EXPECT_FALSE(sub.queue->Closed());
  closeOpen(h, p);
  EXPECT_EQ(p->View.Engine(), nullptr);
  EXPECT_TRUE(p->Gone.Fired());
  EXPECT_EQ(ByID(h, "ab"), nullptr);
  EXPECT_TRUE(sub.queue->Closed()) << "the engine was closed";
  // A second close, the project-less view and null must each do nothing; the counts of one below
  // prove it.
  closeOpen(h, p);
  closeOpen(h, h.Reg.None);
  closeOpen(h, nullptr);
  EXPECT_EQ(f.stops, 1);
  EXPECT_EQ(f.clears, 1);
  EXPECT_EQ(dropped, std::vector<std::string>{tmp / "one"});
  // With the engine gone the record's name "One" can't be read, so the name falls back to that of
  // the folder, "one".
  EXPECT_EQ(Name(*p), "one");
}

TEST_F(HostFixture, HostJsonIsPrivateAndDroppedOnlyByItsOwnProcess) {
  // The host listens on every interface here, but the file must give local programs the loopback
  // address with the same port.
  h.Addr = "0.0.0.0:8790";
  std::tm t{};
  t.tm_year = 2025 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 9;
  t.tm_min = 30;
  // Read as UTC by timegm, so the expected text ends in Z and doesn't depend on the machine's
  // zone.
  h.Started = std::chrono::system_clock::from_time_t(timegm(&t));
  h.Version = "1.2.3";
  writeHostFile(h);
  std::string path = h.App + "/host.json";
  // The file holds the token, so only its owner may read it.
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(slurp(path),
            "{\n \"url\": \"http://127.0.0.1:8790\",\n \"token\": \"tok\",\n \"pid\": " +
                std::to_string(::getpid()) +
                ",\n \"version\": \"1.2.3\",\n \"started\": \"2025-03-01T09:30:00Z\"\n}");

  // Another backend took the file over: it stays.
  std::string other =
      "{\"url\":\"http://127.0.0.1:1\",\"pid\":1,\"version\":\"dev\",\"started\":\"x\"}";
  // Process 1 is not this test, so dropHostFile must see a foreign pid and leave the file alone.
  std::ofstream(path) << other;
  dropHostFile(h);
  EXPECT_EQ(slurp(path), other);
  writeHostFile(h);
  // Now the pid is our own again, and the file goes.
  dropHostFile(h);
  EXPECT_FALSE(std::filesystem::exists(path));

  h.Token.clear();
  writeHostFile(h);
  // Without a token the key is left out altogether, not written as an empty text.
  EXPECT_EQ(slurp(path).find("token"), std::string::npos);
}

TEST_F(HostFixture, AnUnwritableHostFileIsOnlyLogged) {
  // The data folder doesn't exist, so neither file can be written. Both calls must return without
  // throwing, and neither may make the folder.
  h.App = tmp / "missing";
  writeHostFile(h);
  saveOpen(h);
  EXPECT_FALSE(std::filesystem::exists(h.App));
}

}  // namespace
}  // namespace tulvo::server
