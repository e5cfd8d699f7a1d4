/*
 * Checks which routes are registered and how some of them answer. The first tests fill a bare Mux
 * and hold its patterns against the table below, routes_not_built.txt and the README, so those
 * have to change together. The others serve a Mux over HTTP to try unknown paths without a page
 * build, the need and needTool wrappers, and the files of a page build. The hosts are nearly
 * empty, which is enough to register all routes.
 */
#include "internal/server/route_table_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "internal/server/host/adapters.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {
namespace {

using testing::Field;
using testing::Send;
using testing::Served;

// The route table's rows in the order they are registered. A row whose
// handler is not built yet is not registered, and is listed in
// routes_not_built.txt.
const std::vector<const char*> kTable = {
    "GET /api/app",
    "GET /api/account",
    "POST /api/account/login",
    "POST /api/account/cancel",
    "GET /api/account/callback",
    "GET /api/account/signed-in",
    "POST /api/account/logout",
    "POST /api/account/open",
    "GET /api/account/devices",
    "GET /api/model/usage",
    "DELETE /api/account/devices/{id}",
    "GET /api/telemetry",
    "PATCH /api/telemetry",
    "GET /api/telemetry/events",
    "POST /api/telemetry/events",
    "POST /api/telemetry/errors",
    "POST /api/telemetry/flush",
    "GET /api/report",
    "POST /api/report",
    "PATCH /api/app",
    "POST /api/projects",
    "POST /api/projects/sample",
    "POST /api/projects/open",
    "POST /api/projects/close",
    "POST /api/projects/forget",
    "GET /api/projects/open",
    "GET /api/runs",
    "POST /api/focus",
    "GET /api/fs",
    "GET /api/project",
    "PATCH /api/project",
    "POST /api/sources/remove",
    "POST /api/sources/restore",
    "POST /api/media/generate",
    "GET /api/sources/offline",
    "POST /api/sources/relink",
    "GET /api/commands",
    "GET /api/catalog",
    "GET /api/timelines",
    "POST /api/timelines",
    "POST /api/timelines/import",
    "GET /api/timelines/{id}",
    "PATCH /api/timelines/{id}",
    "DELETE /api/timelines/{id}",
    "POST /api/timelines/{id}/restore",
    "POST /api/timelines/{id}/apply",
    "POST /api/timelines/{id}/compound",
    "POST /api/timelines/{id}/decompose",
    "POST /api/timelines/{id}/source",
    "POST /api/timelines/{id}/undo",
    "POST /api/timelines/{id}/redo",
    "POST /api/timelines/{id}/back",
    "GET /api/timelines/{id}/history",
    "GET /api/timelines/{id}/checks",
    "GET /api/timelines/{id}/otio",
    "GET /api/timelines/{id}/edl",
    "GET /api/timelines/{id}/aaf",
    "POST /api/drag-paths",
    "GET /api/fonts",
    "GET /api/timelines/{id}/scopes",
    "GET /api/timelines/{id}/said",
    "GET /api/timelines/{id}/captions",
    "GET /api/sources/{id}/transcript",
    "POST /api/speech/settings",
    "POST /api/fonts",
    "GET /api/timelines/{id}/mixdown",
    "GET /api/timelines/{id}/cache",
    "POST /api/timelines/{id}/cache",
    "DELETE /api/timelines/{id}/cache",
    "GET /api/timelines/{id}/fcpxml",
    "POST /api/timelines/{id}/export",
    "GET /api/events",
    "GET /api/index",
    "GET /api/frame",
    "GET /api/frame/full",
    "POST /api/view/open",
    "POST /api/view/show",
    "POST /api/view/play",
    "POST /api/view/stop",
    "POST /api/view/close",
    "GET /api/scopes",
    "GET /api/lut",
    "GET /api/stills/{id}",
    "GET /api/colour",
    "GET /api/colour/inputs",
    "GET /api/title",
    "GET /api/motion/frame",
    "GET /api/motion/templates",
    "GET /api/motion/source",
    "POST /api/motion/preview",
    "GET /api/motion/browser",
    "GET /api/motion/poster",
    "GET /api/imports",
    "POST /api/imports",
    "POST /api/imports/stop",
    "GET /api/jobs",
    "POST /api/jobs",
    "POST /api/jobs/{id}/cancel",
    "GET /api/jobs/{id}/file",
    "GET /api/claude",
    "POST /api/claude/install",
    "POST /api/claude/login",
    "POST /api/claude/open-login",
    "GET /api/runtime",
    "POST /api/runtime/get",
    "POST /api/runtime/remove",
    "GET /api/update",
    "POST /api/update/check",
    "POST /api/update/install",
    "GET /api/host",
    "POST /api/host/restart",
    "POST /api/host/stop",
    "POST /api/host/cancel",
    "POST /api/update/report",
    "GET /api/update/next",
    "POST /api/reveal",
    "POST /api/open",
    "GET /api/agents",
    "GET /api/agents/setup",
    "GET /api/agents/{id}/setup",
    "POST /api/agents/{id}/install",
    "POST /api/agents/{id}/login",
    "POST /api/agents/{id}/open-login",
    "POST /api/agents/{id}/default",
    "POST /api/agents",
    "GET /api/agent/runs",
    "GET /api/agent/estimate",
    "POST /api/agent/runs",
    "POST /api/agent/runs/{id}/cancel",
    "POST /api/agent/runs/{id}/ask",
    "POST /api/timelines/{id}/transactions",
    "POST /api/transactions/{tx}",
    "POST /api/transactions/{tx}/commit",
    "POST /api/transactions/{tx}/rollback",
    "GET /api/timelines/{id}/snapshots",
    "POST /api/timelines/{id}/snapshots/{rev}/restore",
    "GET /api/lookup",
    "GET /api/transactions/{tx}",
    "POST /api/transactions/{tx}/truncate",
    "GET /api/timelines/{id}/summary",
    "GET /api/timelines/{id}/sheet",
    "GET /api/sources",
    "GET /api/sound",
    "GET /api/sfx",
    "POST /api/sfx",
    "GET /api/proposals",
    "POST /api/proposals/{id}/keep",
    "POST /api/proposals/{id}/discard",
    "POST /api/proposals/{id}/refit",
    "GET /api/ops",
    "GET /api/ops/schema",
    "POST /api/ops/{name}",
    "POST /api/timelines/{id}/edit",
    "GET /api/plugins",
    "POST /api/plugins/generators",
    "GET /api/style",
    "PUT /api/style",
    "POST /api/scripts",
    "POST /api/tools/{name}",
    "GET /api/background",
    "GET /api/background/{id}",
    "GET /api/agent/busy",
    "POST /api/stage/look",
    "POST /api/stage/record",
    "POST /mcp/{run}",
    "GET /mcp/{run}",
    "GET /cache/",
    "GET /",
};

// The rows not built yet, each under the line of the README's "What it does
// not do yet" that names what they belong to: row -> that line.
std::map<std::string, std::string> notBuilt() {
  // A file that cannot be opened gives an empty map, which the first test below refuses.
  std::ifstream in(std::string(TULVO_SOURCE_DIR) + "/internal/server/routes_not_built.txt");
  std::map<std::string, std::string> rows;
  std::string line, feature;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A "- " line holds for the rows after it until the next such line. A row that stands before
    // the first one gets "", which the README test turns down.
    if (line.starts_with("- "))
      feature = line;
    else
      rows[line] = feature;
  }
  return rows;
}

// The README's list of what is missing, a line each.
std::vector<std::string> readmeMissing() {
  std::ifstream in(std::string(TULVO_SOURCE_DIR) + "/README.md");
  std::vector<std::string> lines;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // Each "## " heading sets the flag anew, so the list ends at the next section; a "### "
    // heading does not match and leaves it as it is.
    if (line.starts_with("## ")) inside = line == "## What it does not do yet";
    // The line is kept whole, with its "- ", because it is compared as it stands with the headings
    // of routes_not_built.txt.
    if (inside && line.starts_with("- ")) lines.push_back(line);
  }
  return lines;
}

TEST(Routes, RegistersEveryRowOfTheTableInItsOrderButThoseNotBuiltYet) {
  // Makes a change in the number of rows a deliberate one: the count has to be edited with the
  // table.
  ASSERT_EQ(kTable.size(), 168u);
  auto missing = notBuilt();
  ASSERT_FALSE(missing.empty()) << "routes_not_built.txt is unread";
  Host h;
  // No engine is stored in it: routes are registered without an open project.
  Proj none;
  Server s{&h, &none};
  Mux mux;
  routes(s, mux, "/some/dist");
  auto got = mux.Patterns();
  // The index of the first pattern no row has matched yet. With patterns {A, C} and rows A, B, C,
  // A moves it to 1, B does not match C and so must be listed as not built, and C moves it to 2.
  std::size_t next = 0;
  for (const char* row : kTable) {
    bool registered = next < got.size() && got[next] == row;
    if (registered) ++next;
    if (missing.count(row))
      EXPECT_FALSE(registered) << row << " is built: take it off routes_not_built.txt";
    else
      EXPECT_TRUE(registered) << row << " is not registered, nor listed as not built yet";
  }
  // Patterns in the wrong order end up here: for patterns {B, A} and rows A, B, only B matches,
  // and next stops at 1 of 2.
  EXPECT_EQ(next, got.size()) << "a registered pattern is out of the table's order or not in it";
  // Catches a stale or misspelt entry, which the loop over the table would never look up.
  for (auto& [row, feature] : missing)
    EXPECT_NE(std::find(kTable.begin(), kTable.end(), row), kTable.end())
        << row << " is listed as not built but is no row of the table";
}

TEST(Routes, TheRowsNotBuiltYetBelongToLinesOfTheReadme) {
  auto readme = readmeMissing();
  ASSERT_FALSE(readme.empty());
  // The README has to name the file itself, so that a reader can find the rows behind its list.
  EXPECT_NE(std::find_if(readme.begin(), readme.end(),
                         [](auto& l) { return l.find("routes_not_built.txt") != l.npos; }),
            readme.end())
      << "the README's list names no list of route rows";
  // Each heading in the file must equal a README line character for character, so rewording one
  // means rewording the other.
  for (auto& [row, feature] : notBuilt()) {
    ASSERT_FALSE(feature.empty()) << row << " stands under no README line";
    EXPECT_NE(std::find(readme.begin(), readme.end(), feature), readme.end())
        << row << ": its line \"" << feature << "\" is not in the README's list";
  }
}

TEST(Routes, WithoutAPageBuildEveryUnknownGetIs404) {
  Host h;
  Proj none;
  Server s{&h, &none};
  Mux mux;
  // An empty dist means there is no page to serve.
  routes(s, mux, "");
  auto pats = mux.Patterns();
  EXPECT_EQ(std::count(pats.begin(), pats.end(), "GET /"), 0);
  Served srv([&](Response& res, Request& req) { mux.Serve(res, req); });
  // With a build this path would get the page, as the PageBuild test shows.
  EXPECT_EQ(srv.Get("/timeline/cut").result_int(), 404);
  auto drag = Send(srv.Port(), http::verb::post, "/api/drag-paths", {}, "not json");
  // A body that is no JSON is not refused here: it gives an empty list.
  EXPECT_EQ(drag.result_int(), 200);
  EXPECT_EQ(drag.body(), "{\"paths\":[]}\n");
  auto named = Send(srv.Port(), http::verb::post, "/api/drag-paths", {}, R"({"names":["a.mov"]})");
  // A well-formed request gives the same empty list on this bare host.
  EXPECT_EQ(named.body(), "{\"paths\":[]}\n");
}

// A runtime manager whose readiness the test sets by hand and which notes what it is asked to get.
// It fetches nothing, so a tool becomes ready only when the test says so.
class FakeRuntime : public Manager {
 public:
  bool ready = false;
  std::vector<std::string> asked;
  bool Ready(std::string_view) override { return ready; }
  // Appends, so asked holds the requests of all calls in order, repeats included.
  void Get(const std::vector<std::string>& c) override {
    asked.insert(asked.end(), c.begin(), c.end());
  }
  std::vector<nlohmann::json> Status() override { return {}; }
  errs::Status Remove(std::string_view) override { return {}; }
  std::string Bin(std::string_view, std::string_view) override { return ""; }
};

TEST(Adapters, NeedAnswers409WithoutAnEngineAndNeedToolHoldsBack) {
  auto rt = std::make_shared<FakeRuntime>();
  Host h;
  h.Rt = rt;
  // Two projects on one host: none never gets an engine, open gets one below.
  Proj none, open;
  testing::TempDir folder;
  auto e = engine::Engine::Open(testing::recordOf("p1", "Demo"), {}, folder.path);
  ASSERT_TRUE(e) << e.error().message();
  // The engine is handed over as a shared_ptr, so a request that has loaded it keeps it alive
  // while the project lets go.
  open.Eng.store(std::shared_ptr<engine::Engine>(std::move(*e)));
  Mux mux;
  auto ok = [](Response& res, Request&) { WriteJSON(res, nlohmann::json::object()); };
  Server noneView{&h, &none}, openView{&h, &open};
  // need wraps needTool, so the project is checked before the tool and a request without a project
  // never asks for a download.
  mux.Handle("GET /none/frame", need(noneView, needTool(noneView, "ffmpeg", ok)));
  mux.Handle("GET /open/frame", need(openView, needTool(openView, "ffmpeg", ok)));
  Served srv([&](Response& res, Request& req) { mux.Serve(res, req); });

  auto r = srv.Get("/none/frame");
  EXPECT_EQ(r.result_int(), 409);
  EXPECT_EQ(r.body(), R"({"error":"no project is open"})");
  EXPECT_EQ(Field(r, "Content-Type"), "application/json");
  EXPECT_TRUE(rt->asked.empty()) << "the project check comes first";

  r = srv.Get("/open/frame");
  // With a project open the request gets as far as the tool check, which answers for the wrapped
  // handler.
  EXPECT_EQ(r.result_int(), 503);
  EXPECT_EQ(Field(r, "Retry-After"), "2");
  EXPECT_EQ(r.body(), "{\"error\":\"Getting ready\",\"needs\":\"ffmpeg\"}\n");
  // Being held back has also asked for the tool, once.
  EXPECT_EQ(rt->asked, std::vector<std::string>{"ffmpeg"});

  // The same handler now lets the request through, since readiness is asked on each request.
  rt->ready = true;
  EXPECT_EQ(srv.Get("/open/frame").result_int(), 200);
  open.Eng.store(nullptr);  // parked
  // The engine is looked up on each request too, so the route goes back to 409 although the tool
  // is ready.
  EXPECT_EQ(srv.Get("/open/frame").result_int(), 409);
}

// A small page build on disk: an index, one file under assets and one beside it, which are served
// with different cache headers.
class PageBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the folders of tests that run at the same time apart.
    dist_ = std::filesystem::temp_directory_path() /
            ("pagebuild-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dist_ / "assets");
    write("index.html", "<html>page</html>");
    write("assets/app.js", "0123456789");
    write("logo.svg", "<svg/>");
  }
  void TearDown() override { std::filesystem::remove_all(dist_); }
  // Replaces a file that exists. The folder must be there already, since the stream creates none.
  void write(const char* name, const char* text) { std::ofstream(dist_ / name) << text; }
  std::filesystem::path dist_;
};

TEST_F(PageBuild, ServesFilesRangesAndThePageForEveryOtherPath) {
  Host h;
  Proj none;
  Mux mux;
  routes(Server{&h, &none}, mux, dist_.string());
  Served srv([&](Response& res, Request& req) { mux.Serve(res, req); });

  // The root, a path only the page knows, a folder and a path that climbs out of the build all get
  // the index, and none of them a listing or an outside file.
  for (const char* path : {"/", "/timeline/cut", "/assets/", "/../../etc/passwd"}) {
    auto r = srv.Get(path);
    EXPECT_EQ(r.result_int(), 200) << path;
    EXPECT_EQ(r.body(), "<html>page</html>") << path;
    EXPECT_EQ(Field(r, "Cache-Control"), "no-cache") << path;
    EXPECT_EQ(Field(r, "Content-Type"), "text/html; charset=utf-8") << path;
  }

  auto js = srv.Get("/assets/app.js");
  EXPECT_EQ(js.body(), "0123456789");
  // Files under assets may be kept for a year, 365 days of 86400 s, without asking again, while
  // the index above must be checked each time.
  EXPECT_EQ(Field(js, "Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(Field(js, "Content-Type"), "text/javascript; charset=utf-8");

  auto svg = srv.Get("/logo.svg");
  // A file outside assets gets no cache header at all.
  EXPECT_EQ(Field(svg, "Cache-Control"), "");
  EXPECT_EQ(Field(svg, "Content-Type"), "image/svg+xml");

  // Both ends of a range count, so 2-4 is three of the ten bytes.
  auto part = srv.Get("/assets/app.js", {{"Range", "bytes=2-4"}});
  EXPECT_EQ(part.result_int(), 206);
  EXPECT_EQ(part.body(), "234");
  EXPECT_EQ(Field(part, "Content-Range"), "bytes 2-4/10");
  // A suffix range: the last three bytes.
  EXPECT_EQ(srv.Get("/assets/app.js", {{"Range", "bytes=-3"}}).body(), "789");
  // Starts past the end of a ten-byte file, so there is nothing to send.
  EXPECT_EQ(srv.Get("/assets/app.js", {{"Range", "bytes=20-"}}).result_int(), 416);

  // A named pipe is no file to serve, and is answered without waiting for a writer.
  ASSERT_EQ(::mkfifo((dist_ / "assets/pipe.js").c_str(), 0600), 0);
  // A plain open of a pipe for reading blocks until a writer comes, so a handler that did that
  // would hang this request.
  EXPECT_EQ(srv.Get("/assets/pipe.js").result_int(), 404);

  // Sends back the very date the server gave, so the file counts as unchanged and no body comes.
  auto again = srv.Get("/assets/app.js", {{"If-Modified-Since", Field(js, "Last-Modified")}});
  EXPECT_EQ(again.result_int(), 304);
  EXPECT_EQ(again.body(), "");

  auto index = srv.Get("/index.html");
  // The index is reached by its folder alone, so its file name redirects there.
  EXPECT_EQ(index.result_int(), 301);
  EXPECT_EQ(Field(index, "Location"), "./");

  // A path no API route names is missing, whatever the build holds.
  std::filesystem::create_directories(dist_ / "api");
  // The file really exists in the build, so the 404 below shows that the path decides and not the
  // disk.
  write("api/old.json", "{}");
  for (const char* path :
       {"/api", "/api/", "/api/no-such-route", "/api/old.json", "/x/../api/none"}) {
    auto r = srv.Get(path);
    // These get a plain 404 and not the page, so a caller of a wrong API path is not handed HTML
    // with a 200. The last path counts as /api/none once its dots are resolved.
    EXPECT_EQ(r.result_int(), 404) << path;
    EXPECT_EQ(r.body(), "404 page not found\n") << path;
  }

  // From here on the name hides the fixture's write method. The path is known to the Mux for
  // reading only, so a POST gives 405 with the methods allowed, and not 404.
  auto write = Send(srv.Port(), http::verb::post, "/timeline/cut");
  EXPECT_EQ(write.result_int(), 405);
  EXPECT_EQ(Field(write, "Allow"), "GET, HEAD");
}

}  // namespace
}  // namespace tulvo::server
