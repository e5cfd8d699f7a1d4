// The engine's project settings, stills and source facts, each under the
// lock on the project record.
#include <mutex>
#include <utility>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"

namespace tulvo::engine {

// Passes the engine's calls on to the record while holding mu_, and the save and the event happen
// inside that hold as well. Changes therefore reach the file and the event sink in the order they
// took the lock. A call that has to read a value before changing it does both under the same hold.
errs::Status Engine::SaveProject() {
  std::lock_guard lock(mu_);
  return record_.save();
}

void Engine::SetProject(const std::string& name, int64_t w, int64_t h, double fps) {
  std::lock_guard lock(mu_);
  record_.setProject(name, w, h, fps);
}

void Engine::SetAgent(const std::string& access) {
  // Read and changed under one lock, so a change in between is not undone.
  std::lock_guard lock(mu_);
  std::string level = Level(*record_.project());
  // "allow" raises any level to "all". "ask" takes only "all" down to "edit", so "plan" stays
  // "plan", and another word keeps the level as read.
  if (access == "allow")
    level = "all";
  else if (access == "ask" && level == "all")
    level = "edit";
  // Called even when the level is the same, so it is saved and announced again.
  record_.setAutonomy(level);
}

void Engine::SetAutonomy(const std::string& level) {
  std::lock_guard lock(mu_);
  record_.setAutonomy(level);
}

void Engine::SetHarness(const std::string& askMe, const std::string& colourSpace) {
  std::lock_guard lock(mu_);
  record_.setHarness(askMe, colourSpace);
}

void Engine::SetEngine(const std::string& engine) {
  std::lock_guard lock(mu_);
  record_.setEngine(engine);
}

void Engine::SetWorking(const std::string& working) {
  std::lock_guard lock(mu_);
  record_.setWorking(working);
}

void Engine::SetProxy(int64_t size) {
  std::lock_guard lock(mu_);
  record_.setProxy(size);
}

void Engine::SetRecording(const std::optional<std::string>& names,
                          const std::optional<std::vector<std::string>>& hide,
                          const std::optional<std::string>& with) {
  std::lock_guard lock(mu_);
  record_.setRecording(names, hide, with);
}

engine::Still Engine::AddStill(engine::Still still) {
  std::lock_guard lock(mu_);
  return record_.addStill(std::move(still));
}

std::optional<engine::Still> Engine::Still(const std::string& key) {
  std::lock_guard lock(mu_);
  return record_.still(key);
}

bool Engine::RemoveStill(const std::string& key) {
  std::lock_guard lock(mu_);
  return record_.removeStill(key);
}

errs::Status Engine::SetColour(const std::vector<std::string>& ids, const std::string& colour) {
  std::lock_guard lock(mu_);
  return record_.setColour(ids, colour);
}

errs::Status Engine::SetHeard(const std::string& id, std::vector<Line> lines,
                              const std::string& heard) {
  std::lock_guard lock(mu_);
  return record_.setHeard(id, std::move(lines), heard);
}

errs::Status Engine::SetLines(const std::string& id, std::vector<Line> lines) {
  // Takes no lock here, because SetHeard takes it.
  return SetHeard(id, std::move(lines), "subtitles");
}

errs::Result<bool> Engine::MarkPrepared(const std::string& id,
                                        const std::function<bool(const Source&)>& test,
                                        std::optional<SoundBrief> sound) {
  // One hold covers the test and the marking, so no other locked call can change the source in
  // between. The test runs inside it, so it should be short and not call back into these methods.
  std::lock_guard lock(mu_);
  return record_.markPrepared(id, test, std::move(sound));
}

}  // namespace tulvo::engine
