// A project with its run area and an artist who answers its cards from
// another thread, as the page would.
#pragma once

#include <string>

#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/cards_fixture_test.h"
#include "internal/server/host/host.h"

namespace tulvo::projects::testing {

using runs::testing::Artist;
using runs::testing::AskTimeoutEnv;
using runs::testing::Seen;

// A project view without an engine, the way a parked project is.
struct ProjectView {
  server::Host host;
  server::Proj proj;
  ProjectView() { proj.View = S(); }
  server::Server S() { return server::Server{&host, &proj}; }
  runs::Agents& Area() { return runs::AgentsOf(S()); }
  // Puts a running run into the area.
  void Take(const std::string& run, const std::string& thread, bool plan) {
    runs::Agents& area = Area();
    std::lock_guard lock(area.Mu);
    area.store.Runs.push_back(
        runs::Run{.id = run, .thread = thread, .status = "running", .plan = plan});
  }
  // The run's steps, copied.
  std::vector<runs::Step> Steps(const std::string& run) {
    runs::Agents& area = Area();
    std::lock_guard lock(area.Mu);
    runs::Run* r = area.Find(run);
    return r ? r->steps : std::vector<runs::Step>{};
  }
};

}  // namespace tulvo::projects::testing
