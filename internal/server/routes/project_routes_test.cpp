/*
 * Checks how a new project gets its folder name, its folder and its first timeline. The name rules
 * are tested directly on ProjectFolderName; the rest sends real HTTP requests to a served
 * NewProject, with the fixture's temporary folder as the location, and then looks at the answer,
 * the disk and the list of open projects.
 */
#include "internal/server/routes/project_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/server/host/projects_fixture_test.h"

namespace tulvo::server {
namespace {

namespace fs = std::filesystem;

TEST(ProjectFolderName, NeverStartsWithDotsAndKeepsTheRestOfTheName) {
  struct Case {
    const char* name;
    const char* folder;
  };
  // The first row shows slashes turned into hyphens and the leading run cut; "./ ../" has nothing
  // else in it and falls back to Untitled. "Film... part 2" guards against cutting dots that
  // aren't at the front.
  for (const Case& c : std::vector<Case>{{"../evil/a/b/c/d", "evil-a-b-c-d"},
                                         {"..", "Untitled"},
                                         {"./ ../", "Untitled"},
                                         {".hidden", "hidden"},
                                         {" a/b: c? ", "a-b- c-"},
                                         {"Film... part 2", "Film... part 2"},
                                         {"-- draft", "draft"}})
    EXPECT_EQ(ProjectFolderName(c.name), c.folder) << c.name;
}

using NewProjects = testing::HostFixture;

TEST_F(NewProjects, ADryRunSaysTheFolderANewProjectGetsAndMakesNothing) {
  testing::Served srv([&](Response& res, Request& req) { NewProject(h.Reg.None->View, res, req); });
  auto post = [&](nlohmann::json body) {
    body["location"] = tmp.path;
    return testing::Send(srv.Port(), http::verb::post, "/", {}, body.dump());
  };
  const std::string evil = "../evil/a/b/c/d";
  auto dry = post({{"name", evil}, {"dry_run", true}});
  ASSERT_EQ(dry.result_int(), 200) << dry.body();
  EXPECT_EQ(nlohmann::json::parse(dry.body()),
            (nlohmann::json{{"path", tmp / "evil-a-b-c-d"}, {"folder", "evil-a-b-c-d"}}));
  EXPECT_FALSE(fs::exists(tmp / "evil-a-b-c-d"));
  // A dry run must leave no trace in the registry either, not just on disk.
  EXPECT_TRUE(ListProjects(h).empty());

  auto made = post({{"name", evil}});
  ASSERT_EQ(made.result_int(), 200) << made.body();
  EXPECT_EQ(nlohmann::json::parse(made.body())["path"], tmp / "evil-a-b-c-d");
  EXPECT_TRUE(fs::exists(tmp / "evil-a-b-c-d/project.tulvo"));

  // The folder made above is now taken, so the same name moves on to the suffix 2.
  auto next = post({{"name", evil}, {"dry_run", true}});
  EXPECT_EQ(nlohmann::json::parse(next.body())["folder"], "evil-a-b-c-d 2");
  // The dry run refuses what the making would.
  auto odd = post({{"name", evil}, {"w", 1921}, {"h", 1080}, {"dry_run", true}});
  EXPECT_EQ(odd.result_int(), 400);
  // Still the one project made for real: neither the second dry run nor the refused one opened
  // another.
  EXPECT_EQ(ListProjects(h).size(), 1u);
}

TEST_F(NewProjects, TheFirstTimelineTakesTheNameThePageGivesElseTimeline1) {
  testing::Served srv([&](Response& res, Request& req) { NewProject(h.Reg.None->View, res, req); });
  // Failures come back as telling strings, because the ASSERT macros return void and can't be used
  // in a lambda that gives a string. The caller's EXPECT_EQ then prints them.
  auto firstTimeline = [&](nlohmann::json body) -> std::string {
    body["location"] = tmp.path;
    auto made = testing::Send(srv.Port(), http::verb::post, "/", {}, body.dump());
    EXPECT_EQ(made.result_int(), 200) << made.body();
    auto p = ByID(h, nlohmann::json::parse(made.body()).value("id", ""));
    if (!p) return "no project";
    auto timelines = p->View.Engine()->Timelines();
    return timelines.size() == 1 ? timelines[0]->name : "not one timeline";
  };
  // The blanks around the name are trimmed while the one inside stays; a name of blanks alone
  // counts as none.
  EXPECT_EQ(firstTimeline({{"name", "A"}, {"timeline", " タイムライン 1 "}}), "タイムライン 1");
  EXPECT_EQ(firstTimeline({{"name", "B"}}), "Timeline 1");
  EXPECT_EQ(firstTimeline({{"name", "C"}, {"timeline", "  "}}), "Timeline 1");
}

}  // namespace
}  // namespace tulvo::server
