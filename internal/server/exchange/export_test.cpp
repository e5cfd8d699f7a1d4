// The export route and the interchange.export op over the real server on
// loopback: default names claimed in the Downloads folder, full paths,
// refusals, and who may replace a file.
#include "internal/server/exchange/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <set>

#include "internal/server/exchange/export_fixture_test.h"
#include "internal/server/host/told_test.h"
#include "internal/server/oprun/runners.h"

namespace tulvo::exchange {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using server::testing::Reply;
using server::testing::slurp;
using testing::Exports;

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& f : fs::directory_iterator(dir)) out.push_back(f.path().filename());
  // Directory order is unspecified, so the names are sorted to compare them. A space sorts before
  // a dot, which puts "Cut 1 (2).otio" ahead of "Cut 1.otio". Dot files are listed too, so a
  // leftover temporary file would show.
  std::sort(out.begin(), out.end());
  return out;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type bits and keeps the permissions.
  return st.st_mode & 0777;
}

// Three exports of one name must give three files, numbered from the second on; then a folder in
// the way and another downloads folder are tried.
TEST_F(Exports, WithoutAPathEachExportClaimsTheNextFreeNameInDownloads) {
  name("Cut 1");
  std::vector<std::string> written;
  for (int i = 0; i < 3; ++i) {
    Reply r = exportAs({{"kind", "otio"}});
    ASSERT_EQ(r.result_int(), 200) << r.body();
    EXPECT_EQ(server::testing::Field(r, "Cache-Control"), "no-store");
    written.push_back(json::parse(r.body())["path"]);
  }
  EXPECT_EQ(written,
            (std::vector<std::string>{downloads + "/Cut 1.otio", downloads + "/Cut 1 (2).otio",
                                      downloads + "/Cut 1 (3).otio"}));
  // Whole documents, and no temporary file left beside them.
  EXPECT_EQ(namesIn(downloads),
            (std::vector<std::string>{"Cut 1 (2).otio", "Cut 1 (3).otio", "Cut 1.otio"}));
  for (const std::string& path : written) {
    json doc = json::parse(slurp(path), nullptr, false);
    EXPECT_EQ(doc.value("name", ""), "Cut 1") << path;
    // The mode is compared exactly, so neither the claim nor the later write over it may leave
    // other permissions.
    EXPECT_EQ(modeOf(path), 0644u) << path;
  }
  // A folder of the name counts as taken too.
  fs::create_directories(downloads + "/a-b- c.edl");
  // The cleaned name is "a-b- c", and the folder made above already holds "a-b- c.edl", so the
  // export has to take number 2.
  name("a/b: c");
  Reply r = exportAs({{"kind", "edl"}, {"path", ""}, {"track", ""}});
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(json::parse(r.body())["path"], downloads + "/a-b- c (2).edl");

  // Replaces the fixture's value until the test ends. Neither "chosen" nor "deeper" exists yet, so
  // the export must make both, and a full path here must win over HOME.
  testdir::ScopedEnv chosen("XDG_DOWNLOAD_DIR", tmp / "chosen/deeper");
  r = exportAs({{"kind", "fcpxml"}});
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(json::parse(r.body())["path"], tmp / "chosen/deeper/a-b- c.fcpxml");
  EXPECT_EQ(modeOf(tmp / "chosen/deeper"), 0755u) << "made with its parents";
}

// Six requests run on their own threads and race for the same base name. Looking for a free name
// and creating it in separate steps could give two of them one file.
TEST_F(Exports, ExportsAtTheSameMomentEachClaimAName) {
  name("Cut");
  std::vector<std::future<Reply>> asked;
  for (int i = 0; i < 6; ++i)
    asked.push_back(std::async(std::launch::async, [this] {
      return exportAs({{"kind", "otio"}});
    }));
  std::set<std::string> written;
  for (auto& a : asked) {
    // The answers are checked here, on the test's own thread, once each request has ended.
    Reply r = a.get();
    ASSERT_EQ(r.result_int(), 200) << r.body();
    written.insert(json::parse(r.body())["path"].get<std::string>());
  }
  // The set folds equal paths together, so six entries mean no two answers shared a name. Six
  // files on disk mean nothing was left beside them, and parsing each shows that no claim stayed
  // empty.
  EXPECT_EQ(written.size(), 6u);
  EXPECT_EQ(namesIn(downloads).size(), 6u);
  for (const std::string& path : written)
    EXPECT_FALSE(json::parse(slurp(path), nullptr, false).is_discarded()) << path;
}

TEST_F(Exports, AFullPathGainsTheKindsExtensionOnlyWhenItHasNone) {
  // The dot in the folder's name is deliberate: it must not be taken for the extension of "cut" or
  // "list". "cut.final" keeps its name although the kind is otio, since any extension will do.
  fs::create_directories(tmp / "out.d");
  struct Case {
    std::string kind, path, written, begins;
  } cases[] = {
      {"fcpxml", tmp / "out.d/cut", tmp / "out.d/cut.fcpxml", "<?xml"},
      {"otio", tmp / "out.d/cut.final", tmp / "out.d/cut.final", "{"},
      {"edl", tmp / "out.d/list", tmp / "out.d/list.edl", "TITLE: CUT"},
  };
  name("Cut");
  server::testing::Told told(h);
  // Collects the events expected from the exports, one for each success with its kind, to compare
  // with all that was told, in order.
  json counted = json::array();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Reply r = exportAs({{"kind", c.kind}, {"path", c.path}});
    ASSERT_EQ(r.result_int(), 200) << r.body();
    counted.push_back({{"event", "export_done"}, {"props", {{"kind", c.kind}}}});
    EXPECT_EQ(json::parse(r.body())["path"], c.written);
    EXPECT_TRUE(slurp(c.written).starts_with(c.begins)) << slurp(c.written).substr(0, 80);
  }
  EXPECT_EQ(namesIn(tmp / "out.d"),
            (std::vector<std::string>{"cut.fcpxml", "cut.final", "list.edl"}));
  EXPECT_EQ(told.All(), counted);
  EXPECT_FALSE(fs::exists(downloads)) << "an export with a path leaves Downloads alone";
}

// Each refusal is checked by status and by text, and at the end no folder may have appeared.
TEST_F(Exports, RefusalsAnswerTheirStatusAndWriteNothing) {
  // An empty target stands for the fixture's own timeline, and an empty error for a message that
  // comes from the system. The AAF case also has a relative path, yet its error names the script,
  // because the bytes are made before the path is looked at.
  struct Case {
    const char* what;
    std::string target, body;
    int status;
    std::string error;
  } cases[] = {
      {"upper-case kind", "", R"({"kind":"OTIO"})", 400, "kind is otio, fcpxml, edl or aaf"},
      {"no kind", "", "{}", 400, "kind is otio, fcpxml, edl or aaf"},
      {"a track the timeline lacks", "", R"({"kind":"edl","track":"V9"})", 400, "no track V9"},
      {"a relative path", "", R"({"kind":"otio","path":"cut.otio"})", 400,
       "the path must be a full one, such as /Volumes/Out/cut.mov"},
      {"a drive path", "", R"({"kind":"otio","path":"C:\\Out\\cut.otio"})", 400,
       "the path must be a full one, such as /Volumes/Out/cut.mov"},
      {"AAF without its script", "", R"({"kind":"aaf","path":"cut.aaf"})", 400,
       "the AAF script is missing from the editor's python folder"},
      {"no such timeline", "/api/timelines/nope/export", R"({"kind":"otio"})", 404,
       "no such timeline"},
      {"a folder that is not there", "",
       json{{"kind", "otio"}, {"path", tmp / "missing/cut.otio"}}.dump(), 500, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = send(server::http::verb::post,
                   c.target.empty() ? "/api/timelines/" + tl + "/export" : c.target, c.body);
    EXPECT_EQ(r.result_int(), c.status) << r.body();
    json got = json::parse(r.body(), nullptr, false);
    if (!c.error.empty()) {
      // The whole object is compared, so an extra field in the answer fails as well.
      EXPECT_EQ(got, (json{{"error", c.error}}));
    } else {
      // The full message also holds more than the system's words, so only those are searched for.
      // The missing folder answers 500, not the 404 of a missing timeline.
      EXPECT_NE(got.value("error", "").find("No such file or directory"), std::string::npos)
          << r.body();
    }
  }
  // A body that does not decode is the request's fault, not a missing timeline.
  for (const char* body : {"", "not json", R"({"kind":5})"}) {
    Reply r = send(server::http::verb::post, "/api/timelines/" + tl + "/export", body);
    EXPECT_EQ(r.result_int(), 400) << body << ": " << r.body();
    EXPECT_TRUE(json::parse(r.body()).value("error", "").starts_with("bad request: ")) << r.body();
  }
  // The refusals without a path fail while the bytes are made, before the downloads folder would
  // be created. An export to a full path does not create its missing folder either.
  EXPECT_FALSE(fs::exists(downloads));
  EXPECT_FALSE(fs::exists(tmp / "missing"));
}

// One path is exported to three times: new, then refused to a script, then replaced by the app.
TEST_F(Exports, OnlyTheAppReplacesAFileThatIsThere) {
  const std::string path = tmp / "cut.edl";
  ASSERT_EQ(exportAs({{"kind", "edl"}, {"path", path}}).result_int(), 200);
  const std::string first = slurp(path);
  // The new name changes the EDL's title, so the file's text tells which export wrote it.
  name("Renamed");
  // A script writes no file through the route at all (it has ended, or
  // writes only into its draft).
  const server::testing::Headers script{{"X-Tulvo-Script", "a-script"}};
  // The header marks the request as a script's; the same body without it goes through below. Here
  // the answer is 403, not the conflict of a taken name.
  Reply refused = exportAs({{"kind", "edl"}, {"path", path}}, script);
  EXPECT_EQ(refused.result_int(), 403) << refused.body();
  EXPECT_EQ(slurp(path), first);
  EXPECT_EQ(namesIn(tmp.path), (std::vector<std::string>{"cut.edl", "data", "demo"}))
      << "no temporary file stays behind";

  Reply replaced = exportAs({{"kind", "edl"}, {"path", path}});
  ASSERT_EQ(replaced.result_int(), 200) << replaced.body();
  EXPECT_TRUE(slurp(path).starts_with("TITLE: RENAMED")) << slurp(path);
}

struct ExportOp : Exports {
  void SetUp() override {
    Exports::SetUp();
    oprun::StartUp();
  }
};

// The op names files by other rules than the route: slash and colon become underscores, not
// hyphens, and a name already in use is not numbered.
TEST_F(ExportOp, WritesIntoTheProjectsExportsFolderAndRefusesAnAgentAReplace) {
  // The outer blanks are left out of the file name but stay in the document's own name.
  name(" a/b: c ");
  json env = op("interchange.export", {{"format", "otio"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const std::string file = e->Dir() + "/Exports/a_b_ c.otio";
  EXPECT_EQ(env["result"]["path"], file);
  EXPECT_EQ(json::parse(slurp(file)).value("name", ""), " a/b: c ");

  // A relative path lies in the project, its folder made on the way.
  env = op("interchange.export", {{"format", "edl"}, {"path", "handoff/list"}, {"track", "V1"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  // The path came without an extension, so the kind's own is added, as on the route.
  EXPECT_EQ(env["result"]["path"], e->Dir() + "/handoff/list.edl");
  EXPECT_NE(slurp(e->Dir() + "/handoff/list.edl").find(" V1\nFCM: NON-DROP FRAME\n"),
            std::string::npos);

  // With no path and the same timeline name this aims at the file the first call wrote, so an
  // agent is refused.
  env = op("interchange.export", {{"format", "otio"}, {"by", "agent"}});
  EXPECT_EQ(env["status"], "error") << env.dump();
  EXPECT_NE(env.dump().find("only the artist replaces a file"), std::string::npos) << env.dump();

  // A name of blanks cleans to nothing and falls back to "timeline". No such file exists yet, so
  // the agent may write it.
  name("   ");
  env = op("interchange.export", {{"format", "fcpxml"}, {"by", "agent"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"]["path"], e->Dir() + "/Exports/timeline.fcpxml");
}

}  // namespace
}  // namespace tulvo::exchange
