/*
 * Keeps a host's shared set-up state and runs its background tasks. Start lets begin claim the
 * work under the caller's mutex, tells listeners, counts the task and runs it on a detached
 * thread. Tasks use this object, so the destructor waits for the count to reach zero.
 */
#include "internal/server/agent/setup/program_setup.h"

#include <filesystem>
#include <thread>

#include "internal/agent/look.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/signed_in.h"
#include "internal/server/agent/setup/claude_install.h"

namespace tulvo::setup {

ProgramSetup::ProgramSetup(server::Host& h) : host(h) {
  claude.host = &h;
  // Claude Code installed from the card lives in the app's own folder.
  agent::LookAlsoIn((std::filesystem::path(ClaudeFolder(h.App)) / "bin").string());
  agents.none = h.Reg.None->View;
  agents.claude = &claude;
}

ProgramSetup::~ProgramSetup() { WaitTasks(); }

void ProgramSetup::Start(std::mutex& mu, const std::function<bool()>& begin,
                         std::function<void()> task) {
  {
    std::lock_guard lock(mu);
    // Checking and claiming happen under one lock, so two callers at once can't both start the
    // work.
    if (!begin()) return;
  }
  // Sent with mu released, since reading the state takes the same mutex.
  SetupChanged(host);
  {
    std::lock_guard lock(tasksMu_);
    ++tasks_;
  }
  std::thread([this, task = std::move(task)] {
    task();
    std::lock_guard lock(tasksMu_);
    // Notifying with the lock held keeps WaitTasks from returning, and the condition variable from
    // being destroyed, before notify_all is done.
    if (--tasks_ == 0) tasksCv_.notify_all();
  }).detach();
}

void ProgramSetup::WaitTasks() {
  std::unique_lock lock(tasksMu_);
  tasksCv_.wait(lock, [&] { return tasks_ == 0; });
}

ProgramSetup& AgentSetupOf(server::Host& h) {
  return h.AgentSetupSlot.Get<ProgramSetup>([&] { return new ProgramSetup(h); });
}

void SetupChanged(server::Host& h) { h.AppSubs.Emit(R"({"type":"setup"})"); }

void Forget(server::Host& h, const std::string& agent) {
  if (agent == "claude") runs::ForgetSignIn();
  runs::AgentsOf(h.Reg.None->View).Forget(agent);
  for (const auto& p : server::ListProjects(h)) runs::AgentsOf(p->View).Forget(agent);
  // Comes last, so listeners that read the state again find the old answers already dropped.
  SetupChanged(h);
}

ClaudeProgressFlags ClaudeProgress(server::Host& h) {
  ClaudeSetup& c = AgentSetupOf(h).claude;
  std::lock_guard lock(c.mu);
  return {.installing = c.installing, .failed = !c.err.empty()};
}

}  // namespace tulvo::setup
