/*
 * Tests the source search at three levels: the functions called directly, the HTTP route, and the
 * media.find op. The first fixture adds 25 sources to the base project, and the second starts the
 * served side on top of it, so all levels answer from the same data. Expected counts and orders
 * therefore depend on how that data is built.
 */
#include "internal/server/agent/tools/source_search.h"

#include <gtest/gtest.h>

#include "internal/server/agent/tools/project_path.h"
#include "internal/server/agent/tools/record_json.h"
#include "internal/server/agent/tools/tools_fixture_test.h"
#include "internal/server/oprun/deliver_runners.h"
#include "internal/server/oprun/media_runners.h"
#include "internal/server/oprun/real_runners_test.h"
#include "internal/server/projects/imports.h"

namespace tulvo::tools {
namespace {

using testing::json;

// The base project's s1 comes first, then m0 to m24, which makes 26 sources. m0 and m1 have
// described shots for word queries; m2 has the file, recipe and spoken line that the hit's
// optional fields need.
struct SourceSearch : testing::ToolsFixture {
  void SetUp() override {
    ToolsFixture::SetUp();
    std::vector<engine::Source> more;
    for (int i = 0; i < 25; ++i) {
      engine::Source src;
      src.id = "m" + std::to_string(i);
      src.frames = 10;
      src.fps = 25;
      more.push_back(src);
    }
    more[0].shots = {{.from = 0, .to = 5, .text = "A red car turns"}};
    more[1].shots = {{.from = 0, .to = 5, .text = "a red bus"}};
    more[2].imported = true;
    more[2].original = "/shoot/day1/B002.mov";
    more[2].recipe = engine::Recipe{.code = "x = 1", .generator = "python", .seed = 4};
    more[2].lines = {{.in = 1, .out = 4, .text = "hello"}};
    e->AddSources(engine::Bin{.id = "b1", .name = "More"}, more);
  }
  std::vector<std::string> ids(const std::vector<SourceHit>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(h.src);
    return out;
  }
};

TEST_F(SourceSearch, AllWordsInProjectOrderUpToTheLimit) {
  // "car bus" finds nothing because m0 has only the one word and m1 only the other; a single
  // source must hold both.
  struct Case {
    const char* q;
    int64_t limit;
    std::vector<std::string> want;
  } cases[] = {
      {"Red Car", 10, {"m0"}},
      {"red", 10, {"m0", "m1"}},
      {"", 3, {"s1", "m0", "m1"}},
      {"car bus", 10, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(FindSources(s, c.q, c.limit)), c.want) << c.q;
  // With 26 sources, an answer of 20 can only come from the default limit.
  EXPECT_EQ(FindSources(s, "", 0).size(), 20u) << "no limit is 20";
  EXPECT_EQ(FindSources(s, "", 100000).size(), 26u);
}

TEST_F(SourceSearch, AHitCarriesWhatTheAgentNeedsOfItsSource) {
  // Nothing else in m2 contains "m2", so this also shows that the id is part of the search text.
  auto hits = FindSources(s, "m2", 1);
  ASSERT_EQ(hits.size(), 1u);
  json hit = asJSON(hits[0]);
  EXPECT_EQ(hit["shot"], "m2");
  EXPECT_EQ(hit["file"], "B002.mov");
  // Comparing the whole object also proves that the code is not sent and that empty params are
  // left out.
  EXPECT_EQ(hit["recipe"], (json{{"generator", "python"}, {"seed", 4}, {"has_code", true}}));
  EXPECT_EQ(hit["said"], json::parse(R"([{"in":1,"out":4,"text":"hello"}])"));
  // sound is written even when false, while the fields below disappear when they are empty, zero
  // or false.
  EXPECT_EQ(hit["sound"], false);
  for (const char* gone :
       {"width", "height", "still", "shot_changes", "heard", "sheet", "preparing", "shots"})
    EXPECT_FALSE(hit.contains(gone)) << gone;
}

// The search as scripts and ops reach it: the route's limit is 200 unless
// a whole number above 0, the op's 20.
struct SourceSearchServed : SourceSearch {
  oprun::testing::RealRunners runners;
  void SetUp() override {
    SourceSearch::SetUp();
    StartUp();
  }
  void TearDown() override {
    // The slots are reached through free functions and outlive this fixture, so they are cleared
    // to keep later tests from calling into it.
    oprun::FindSourcesSlot() = nullptr;
    oprun::ProjectPathSlot() = nullptr;
    SourceSearch::TearDown();
  }
  // A hit without a src becomes an empty string, so the comparison fails readably instead of
  // throwing.
  static std::vector<std::string> srcs(const json& hits) {
    std::vector<std::string> out;
    for (const json& h : hits) out.push_back(h.value("src", ""));
    return out;
  }
};

TEST_F(SourceSearchServed, TheRouteAndTheOpAnswerTheHits) {
  struct Case {
    const char* target;
    size_t count;
  } cases[] = {{"/api/sources", 26},
               {"/api/sources?limit=abc", 26},
               {"/api/sources?limit=0", 26},
               {"/api/sources?limit=3", 3}};
  // The project is smaller than the route's limit of 200, so each fallback shows up as all 26
  // sources.
  for (const auto& c : cases) EXPECT_EQ(get(c.target).size(), c.count) << c.target;
  json found = get("/api/sources?q=Red%20Car");
  EXPECT_EQ(srcs(found), std::vector<std::string>{"m0"});
  EXPECT_EQ(get("/api/sources?q=m2")[0]["file"], "B002.mov");

  json env = op("media.find", json::object());
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"].size(), 20u);
  EXPECT_FALSE(env.contains("note")) << env.dump();
  env = op("media.find", {{"q", "red"}, {"limit", 1}});
  EXPECT_EQ(srcs(env["result"]), std::vector<std::string>{"m0"});
  // No match must be an empty array, not null.
  EXPECT_EQ(op("media.find", {{"q", "zebra"}})["result"], json::array());
}

TEST_F(SourceSearchServed, TheOpNamesTheImportsStillComingIn) {
  auto& q = projects::ImportsOf(s);
  {
    // The queue's lock is held only for this block and is released before the op runs, since the
    // op has to read the queue for its note.
    std::lock_guard lock(q.Mu);
    q.QueueFile(e, "/shoot/Take 9.mov", engine::Bin{.id = "b1", .name = "More"});
    q.QueueFile(e, "/shoot/Take 10.mov", engine::Bin{.id = "b1", .name = "More"});
  }
  json env = op("media.find", {{"q", "red"}});
  // Files are named without their folder, in the order they were queued.
  EXPECT_EQ(env["note"], "Still being imported, so not listed yet: Take 9.mov, Take 10.mov");
  EXPECT_EQ(srcs(env["result"]), (std::vector<std::string>{"m0", "m1"}));
}

TEST(ShotsMatching, EveryWordInOrderUpToN) {
  // The first shot is given a face so that the check for empty faces below proves they were
  // dropped.
  std::vector<engine::Shot> shots = {{.from = 0, .to = 5, .text = "A Red car turns", .faces = {{}}},
                                     {.from = 5, .to = 9, .text = "a red bus"},
                                     {.from = 9, .to = 12, .text = "red car parks"}};
  struct Case {
    const char* q;
    int64_t n;
    // Start frames identify the expected shots, as each shot starts at a different one.
    std::vector<int64_t> from;
  } cases[] = {{"red CAR", 5, {0, 9}}, {"red", 2, {0, 5}}, {"", 1, {0}}, {"bike", 5, {}}};
  for (const auto& c : cases) {
    std::vector<int64_t> got;
    for (const auto& shot : shotsMatching(shots, c.q, c.n)) {
      got.push_back(shot.from);
      EXPECT_TRUE(shot.faces.empty());
    }
    EXPECT_EQ(got, c.from) << c.q;
  }
}

}  // namespace
}  // namespace tulvo::tools
