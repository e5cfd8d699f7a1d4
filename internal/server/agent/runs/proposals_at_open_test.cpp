// What the project's agent runs name of its proposals, checked as it
// opens: a proposal file gone behind the editor's back is said among the
// project's problems, as the folder's other damage is.
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/services.h"

namespace tulvo::runs {
namespace {

namespace fs = std::filesystem;

struct ProposalsAtOpen : server::testing::HostFixture {};

TEST_F(ProposalsAtOpen, ARunsProposalWhoseFileWasDeletedIsReported) {
  h.Near.MakeServices = server::MakeServices;
  auto p = open("demo", "p1", "Demo");
  ASSERT_TRUE(p);
  const std::string dir = p->Where, tl = p->View.CurrentTimeline();
  auto e = p->View.Engine();
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    auto begun = e->Begin(tl, "Agent's", "agent", "r1", {}, false, "");
    ASSERT_TRUE(begun) << begun.error().message();
    ids.push_back(begun->id);
  }
  int made = 0;
  auto run = [&](std::string id, std::string timeline, std::string proposal) {
    runs::Run r;
    r.id = r.thread = std::move(id);
    r.timeline = std::move(timeline);
    r.status = "done";
    // In the order made: the oldest run that names a proposal is told of.
    r.started = "2027-01-01T10:0" + std::to_string(++made) + ":00Z";
    r.proposal = std::move(proposal);
    return r;
  };
  Agents& area = AgentsOf(p->View);
  {
    std::lock_guard lock(area.Mu);
    // Its proposal and a variant's, both deleted below.
    area.store.Runs.push_back(run("r1", tl, ids[0]));
    area.store.Runs.back().variants = {{"wide", ids[1]}};
    // One whose file stays, one named twice, and one of a timeline the
    // project no longer has, whose proposals went with it.
    area.store.Runs.push_back(run("r2", tl, ids[2]));
    area.store.Runs.push_back(run("r3", tl, ids[0]));
    area.store.Runs.push_back(run("r4", "t-gone", "p9"));
  }
  ASSERT_TRUE(area.store.SaveAll());
  server::closeOpen(h, p);
  for (int i : {0, 1}) ASSERT_TRUE(fs::remove(fs::path(dir) / "proposals" / (ids[i] + ".json")));

  auto again = server::openProjectForce(h, dir, false);
  ASSERT_TRUE(again) << again.error().message();
  const std::vector<std::string> problems = (*again)->View.Engine()->Problems();
  const std::vector<std::string> want = {
      "The proposal " + ids[0] + " of the agent run r1 can't be read (proposals/" + ids[0] +
          ".json is missing): what it proposed is gone",
      "The proposal " + ids[1] + " of the agent run r1 can't be read (proposals/" + ids[1] +
          ".json is missing): what it proposed is gone"};
  EXPECT_EQ(problems, want);
}

}  // namespace
}  // namespace tulvo::runs
