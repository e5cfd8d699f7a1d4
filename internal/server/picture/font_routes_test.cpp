// The fonts routes through the host's project routing on a loopback port,
// over Debian's DejaVu faces: the list, an import into the project's Fonts
// folder and what an import refuses.
#include "internal/server/picture/font_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/text/fonts_test.h"

namespace tulvo::picture {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using server::testing::slurp;

const std::string kSans = text::kDejaVu + "DejaVuSans.ttf";

// One open project behind a real loopback server. The function that tells the font scan which
// folders to search is set for the whole process, so the fixture installs its own and takes it out
// again.
struct FontRoutes : server::testing::HostFixture {
  std::unique_ptr<server::testing::Served> srv;
  std::string fonts;  // the project's Fonts folder

  void SetUp() override {
    HostFixture::SetUp();
    auto p = open("demo", "p1", "Demo");
    // On a failure here gtest skips the test body but still runs TearDown, where srv is null and
    // resetting it does nothing.
    ASSERT_TRUE(p);
    fonts = p->Where + "/Fonts";
    // As at start-up: the scan looks in the open projects.
    text::SetFontProjects([this] {
      // Worked out anew at each call, so the scan sees the projects open at that moment.
      std::vector<std::string> folders;
      for (const auto& p : server::ListProjects(h)) folders.push_back(p->Where);
      return folders;
    });
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  }
  void TearDown() override {
    // The order matters: the server goes first, while the host its handler uses still stands. The
    // project function captured this fixture, so it is replaced before the fixture dies; a later
    // scan would otherwise call into a destroyed object.
    srv.reset();
    text::SetFontProjects([] { return std::vector<std::string>{}; });
    HostFixture::TearDown();
  }

  // The query carries its own question mark, as in "?fresh=1".
  server::testing::Reply list(const std::string& query = "") {
    return server::testing::Send(srv->Port(), server::http::verb::get, "/api/fonts" + query);
  }
  // The type can be changed to send a good body under the wrong content type.
  server::testing::Reply post(const std::string& body,
                              const std::string& type = "application/json") {
    return server::testing::Send(srv->Port(), server::http::verb::post, "/api/fonts",
                                 {{"Content-Type", type}}, body);
  }
  server::testing::Reply import(const std::string& path) {
    return post(json{{"path", path}}.dump());
  }
  std::vector<std::string> kept() {
    std::vector<std::string> names;
    // Iterating a missing folder would throw; here it simply means that nothing was kept.
    if (fs::is_directory(fonts))
      for (const auto& e : fs::directory_iterator(fonts)) names.push_back(e.path().filename());
    return names;
  }
};

// Gives the first entry of that name, or a JSON null that callers test with is_null.
json found(const json& answer, const std::string& name) {
  for (const json& f : answer["found"])
    if (f["name"] == name) return f;
  return nullptr;
}

TEST_F(FontRoutes, ListsTheBuiltInFacesByIdAndTheScanKeptForAMinuteUnlessFresh) {
  // Asking for a new scan here means that the later requests without one answer from a scan older
  // than Placed.ttf.
  auto r = list("?fresh=1");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(r[server::http::field::cache_control], "no-store");
  json a = json::parse(r.body());
  ASSERT_EQ(a["builtin"].size(), 28u);
  // Two keys and no more: the id and the note.
  EXPECT_EQ(a["builtin"][0].size(), 2u) << a["builtin"][0].dump();
  EXPECT_TRUE(std::is_sorted(a["builtin"].begin(), a["builtin"].end(),
                             [](const json& x, const json& y) { return x["id"] < y["id"]; }));
  const json sans = found(a, "DejaVu Sans");
  ASSERT_FALSE(sans.is_null()) << "the machine's fonts are listed";
  // Comparing the whole object also fails on a key that is missing or added.
  EXPECT_EQ(sans, (json{{"id", "user:dejavu-sans"},
                        {"name", "DejaVu Sans"},
                        {"family", "DejaVu Sans"},
                        {"style", "Book"},
                        {"path", kSans},
                        {"in_project", false}}));

  // A font put in the folder by hand shows only once a scan is asked for.
  fs::create_directories(fonts);
  // The copy gets a name of its own, so it cannot be mistaken for the machine's DejaVu Sans, which
  // is listed already.
  ASSERT_TRUE(text::RenameFont(kSans, fonts + "/Placed.ttf", "Placed By Hand"));
  // Both requests that use the kept scan come before the fresh one, which would replace it.
  EXPECT_TRUE(found(json::parse(list().body()), "Placed By Hand").is_null());
  EXPECT_TRUE(found(json::parse(list("?fresh=").body()), "Placed By Hand").is_null());
  const json placed = found(json::parse(list("?fresh=yes").body()), "Placed By Hand");
  ASSERT_FALSE(placed.is_null());
  EXPECT_EQ(placed["in_project"], true);
}

TEST_F(FontRoutes, AnImportCopiesTheFileUnderItsNameAndAnswersItsFaces) {
  // The Fonts folder has not been made by the test at this point; the import has to do it.
  auto r = import(kSans);
  ASSERT_EQ(r.result_int(), 200) << r.body();
  json a = json::parse(r.body());
  ASSERT_EQ(a["fonts"].size(), 1u) << r.body();
  EXPECT_EQ(a["fonts"][0]["id"], "user:dejavu-sans");
  EXPECT_EQ(a["fonts"][0]["path"], fonts + "/DejaVuSans.ttf");
  EXPECT_EQ(a["fonts"][0]["in_project"], true) << "the project's copy wins over the machine's";
  EXPECT_EQ(slurp(fonts + "/DejaVuSans.ttf"), slurp(kSans));
  // The mask keeps the nine permission bits and drops the set-id and sticky ones, so the
  // comparison is about read, write and execute alone.
  EXPECT_EQ(fs::status(fonts + "/DejaVuSans.ttf").permissions() & fs::perms::all,
            fs::perms(0644));
  EXPECT_EQ(fs::status(fonts).permissions() & fs::perms::all, fs::perms(0755));

  // Every face of a collection; a face the scan does not list by its
  // ending is copied but answers none.
  const std::string ttc = tmp / "Three.ttc";
  // Three different faces in one file, so the answer must hold three entries that share one path.
  ASSERT_TRUE(text::MakeCollection(
      ttc, {text::kDejaVu + "DejaVuSansMono.ttf", text::kDejaVu + "DejaVuSans-Bold.ttf",
            text::kDejaVu + "DejaVuSerif.ttf"}));
  r = import(ttc);
  ASSERT_EQ(r.result_int(), 200) << r.body();
  a = json::parse(r.body());
  ASSERT_EQ(a["fonts"].size(), 3u) << r.body();
  for (const json& f : a["fonts"]) {
    EXPECT_EQ(f["in_project"], true);
    EXPECT_EQ(f["path"], fonts + "/Three.ttc");
  }
  // The bytes are still plain TrueType and parse as a font; only the ending keeps the scan from
  // listing them.
  fs::copy_file(kSans, tmp / "Sans.woff");
  r = import(tmp / "Sans.woff");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  // An empty array, not an error: the copy itself succeeded.
  EXPECT_EQ(json::parse(r.body()), (json{{"fonts", json::array()}}));
  EXPECT_TRUE(fs::exists(fonts + "/Sans.woff"));
}

TEST_F(FontRoutes, WhatIsNoFontOrNoRequestIsRefusedAndNothingIsKept) {
  // The name looks right and the content is wrong, so this passes only if the file is really
  // parsed.
  std::ofstream(tmp / "notes.ttf") << "a text file with a font's name";
  fs::create_directories(tmp / "dir.ttf");
  const std::string notFont = "that isn't a TrueType or OpenType font file";
  struct {
    std::string body, type;
    int status;
    std::string error;  // empty: the reader's own message
  } cases[] = {
      {json{{"path", tmp / "notes.ttf"}}.dump(), "application/json", 400, notFont},
      {json{{"path", tmp / "missing.ttf"}}.dump(), "application/json", 400, notFont},
      {json{{"path", tmp / "dir.ttf"}}.dump(), "application/json", 400, notFont},
      {json{{"path", text::kDejaVu + ".."}}.dump(), "application/json", 400, notFont},
      {json{{"path", "../../" + kSans}}.dump(), "application/json", 400, notFont},
      {json{{"path", ""}}.dump(), "application/json", 400, notFont},
      {"{}", "application/json", 400, notFont},
      {"not json", "application/json", 400, ""},
      {R"({"path": 5})", "application/json", 400, ""},
      {json{{"path", kSans}}.dump(), "text/plain", 400, ""},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters to keep the failure output readable.
    SCOPED_TRACE(c.body.substr(0, 80));
    auto r = post(c.body, c.type);
    EXPECT_EQ(r.result_int(), c.status) << r.body();
    const json a = json::parse(r.body());
    // For a refusal by the reader only the presence of a message is checked; for the others the
    // whole reply must match, with no further key.
    if (c.error.empty())
      EXPECT_FALSE(a.value("error", "").empty()) << r.body();
    else
      EXPECT_EQ(a, (json{{"error", c.error}}));
  }
  // A body past 8 MiB is turned away before it is read.
  EXPECT_EQ(post(json{{"path", std::string(9 << 20, 'a')}}.dump()).result_int(), 413);
  // Checked once after the loop, so it covers every case above as well as the oversized body.
  EXPECT_TRUE(kept().empty());
}

TEST_F(FontRoutes, ACopyThatCannotBeWrittenIsAServerFailure) {
  // A folder stands where the copy would go, so the write fails whoever runs the test; taking away
  // permissions would not stop root.
  fs::create_directories(fonts + "/DejaVuSans.ttf/in the way");
  auto r = import(kSans);
  // The font itself is valid, so this is not the 400 of a refused file.
  EXPECT_EQ(r.result_int(), 500) << r.body();
  // Only the start is compared, since the rest is the reason given by the failed write.
  EXPECT_TRUE(json::parse(r.body())["error"].get<std::string>().starts_with(
      "the font could not be copied: "))
      << r.body();
}

}  // namespace
}  // namespace tulvo::picture
