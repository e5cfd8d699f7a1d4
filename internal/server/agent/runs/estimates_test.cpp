/*
 * Checks the estimates at three levels: the arithmetic of Weigh and Estimates on plain lists, the
 * turns file in a temporary folder, and the HTTP route on a served project. The route tests add
 * runs straight to the project's store and then call noteTurn, so each counted turn is in both the
 * project and the machine's file, as the expected answers assume.
 */
#include "internal/server/agent/runs/estimates.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/services.h"

namespace tulvo::runs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(Weigh, TheMedianOfTheLastTenWithItsRange) {
  struct Case {
    const char* name;
    std::vector<double> credits;
    std::optional<Guess> want;
  };
  // Oldest first: 50 and 60 fall outside the last ten, leaving 1 to 10 with a median of 5.5, which
  // rounds to 6.
  std::vector<double> twelve{50, 60, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<Case> cases{
      {"two are too few", {3, 5}, std::nullopt},
      {"odd count", {3, 5, 4}, Guess{4, 3, 5, 3, "project"}},
      {"even count: 2.75 rounds to 3", {2, 2.5, 3, 4}, Guess{3, 2, 4, 4, "project"}},
      {"never below 1", {0.2, 0.3, 0.4}, Guess{1, 0.2, 0.4, 3, "project"}},
      {"range to one decimal, halves away", {1.25, 2.04, 3.96}, Guess{2, 1.3, 4, 3, "project"}},
      {"the oldest two of twelve are left out", twelve, Guess{6, 1, 10, 10, "project"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Weigh(c.credits, "project");
    ASSERT_EQ(got.has_value(), c.want.has_value());
    // Both sides are empty here, as the assertion above made sure, so there is nothing to compare.
    if (!got) continue;
    // Guess declares no equality, so the two are compared as the JSON text they are written to.
    EXPECT_EQ(jsonform::toJSON(*got), jsonform::toJSON(*c.want));
  }
}

// Builds turns of one effort without end stamps; Estimates goes by the order of the list and does
// not read them.
std::vector<Turn> turns(const std::string& effort, std::vector<double> credits) {
  std::vector<Turn> out;
  for (double c : credits) out.push_back({.effort = effort, .credits = c, .ended = ""});
  return out;
}

TEST(Estimates, TheProjectWinsPerEffortAndThinEffortsAreLeftOut) {
  auto machine = turns("high", {4, 5});
  // Twenty turns at 9 give the machine a valid estimate for medium, so the project's has something
  // to win over.
  auto medium = turns("medium", std::vector<double>(20, 9));
  machine.insert(machine.end(), medium.begin(), medium.end());
  auto low = turns("low", {2, 0, 0, 3});  // the empty turns do not count towards three
  machine.insert(machine.end(), low.begin(), low.end());
  // Three turns are just enough, and their median is 2, not the machine's 9.
  auto project = turns("medium", {1, 2, 3});

  auto got = Estimates(project, machine);
  EXPECT_EQ(got.count("high"), 0u);
  EXPECT_EQ(got.count("low"), 0u);
  ASSERT_EQ(got.count("medium"), 1u);
  EXPECT_EQ(got["medium"].from, "project");
  EXPECT_EQ(got["medium"].credits, 2);
  EXPECT_TRUE(Estimates({}, {}).empty());
}

TEST(TurnsFile, KeepsTheNewestHundredAndSetsADamagedFileAside) {
  testdir::TempDir tmp;
  const std::string app = tmp.path;
  // One turn more than is kept, with the credits numbering the turns: the first must go, leaving 2
  // to 101.
  for (int i = 1; i <= 101; ++i)
    NoteTurnIn(app, {.effort = "high", .credits = double(i), .ended = "2026-12-30T10:00:00Z"});
  auto kept = readTurns(TurnsPath(app));
  ASSERT_EQ(kept.size(), kTurnsKept);
  EXPECT_EQ(kept.front().credits, 2);
  EXPECT_EQ(kept.back().credits, 101);
  EXPECT_EQ(fs::status(TurnsPath(app)).permissions() & fs::perms::all, fs::perms(0644));

  // JSON cut off in the middle. The temporary stream closes at the end of the statement, so the
  // text is in the file before it is read.
  std::ofstream(TurnsPath(app)) << "[{\"effort\":";
  EXPECT_TRUE(readTurns(TurnsPath(app)).empty());
  EXPECT_TRUE(fs::exists(TurnsPath(app) + ".unreadable"));
  // With the damaged file moved away, the next turn begins a new list of one.
  NoteTurnIn(app, {.effort = "", .credits = 1.5, .ended = "2026-12-30T10:00:00Z"});
  ASSERT_EQ(readTurns(TurnsPath(app)).size(), 1u);
}

// Serves one open project over HTTP, with the real services behind it.
struct EstimateRoute : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::unique_ptr<server::testing::Served> srv;

  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    HostFixture::SetUp();
    p = open("demo", "p1", "Demo");
    ASSERT_TRUE(p);
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  }
  void TearDown() override {
    // The server's handler uses the host, so it stops before the base fixture takes the host down.
    srv.reset();
    HostFixture::TearDown();
  }

  // Puts a finished run into the area and notes its turn.
  void ended(const std::string& id, const std::string& agent, const std::string& status,
             double credits, const std::string& at) {
    Agents& a = AgentsOf(p->View);
    {
      // Released before noteTurn below, which locks Mu itself to find the run.
      std::lock_guard lock(a.Mu);
      runs::Run r{.id = id, .agent = agent, .status = RunStatus(status), .effort = "medium",
            .credits = credits};
      r.ended = at;
      a.store.Runs.push_back(r);
    }
    a.noteTurn(id);
  }

  json efforts() {
    auto got = srv->Get("/api/agent/estimate");
    EXPECT_EQ(got.result_int(), 200);
    return json::parse(got.body())["efforts"];
  }
};

TEST_F(EstimateRoute, CountsOnlyDoneHouseTurnsWithCredits) {
  // With no runs and no turns file the answer is an empty object, not null.
  EXPECT_EQ(efforts(), json::object());
  ended("r1", "tulvox", "done", 3, "2026-12-30T10:00:01Z");
  ended("r2", "tulvox", "failed", 50, "2026-12-30T10:00:02Z");
  ended("r3", "claude", "done", 50, "2026-12-30T10:00:03Z");
  ended("r4", "tulvox", "done", 0, "2026-12-30T10:00:04Z");
  ended("r5", "tulvox", "done", 5, "2026-12-30T10:00:05Z");
  // Only r1 and r5 were noted: r2 failed, r3 belongs to another agent and r4 cost nothing.
  EXPECT_EQ(readTurns(TurnsPath(h.App)).size(), 2u);
  EXPECT_EQ(efforts(), json::object()) << "two counted turns are too few";

  // The third counted turn reaches the minimum: 3, 4 and 5 have the median 4. The file holds the
  // same three, yet the answer names the project.
  ended("r6", "tulvox", "done", 4, "2026-12-30T10:00:06Z");
  EXPECT_EQ(efforts(),
            json::parse(R"({"medium":{"credits":4,"low":3,"high":5,"turns":3,"from":"project"}})"));
}

TEST_F(EstimateRoute, TheProjectsTurnsAreWeighedInTheOrderTheyEnded) {
  // Eleven turns, the cheapest ended first though stored last: it is the
  // one left out, whatever the stored order.
  for (int i = 0; i < 10; ++i)
    ended("r" + std::to_string(i), "tulvox", "done", 10,
          fmt::format("2026-12-30T10:00:0{}.5Z", i));
  // Shares its second with r0, which ended half a second later. Compared as raw text, r0 would
  // sort first and be dropped instead, and the low end would be 1.
  ended("old", "tulvox", "done", 1, "2026-12-30T10:00:00Z");
  auto got = efforts();
  // The machine's file has the cheap turn last and would give a low of 1, so this also shows that
  // the project's list was used.
  EXPECT_EQ(got["medium"]["low"], 10);
  EXPECT_EQ(got["medium"]["turns"], 10);
}

}  // namespace
}  // namespace tulvo::runs
