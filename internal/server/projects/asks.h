// The asks of a project's agent runs: cards that wait for the artist's
// answer, the rules that let a tool through without asking, and plan
// approvals. Kept in the project's agent-runs slot, where the agent runs
// service keeps its runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/agent/runs/records.h"
#include "internal/server/host/host.h"

namespace tulvo::projects {

using runs::AskOption;
using runs::Step;

// How long a card waits for the artist: TULVO_ASK_TIMEOUT in whole
// seconds, 600 when it is unset, unreadable or not above 0.
std::chrono::seconds AskTimeout();

// The asks of one project's runs. Every member is safe to call from many
// threads; ParkStep blocks its caller until the card is answered.
class Asks {
 public:
  // Publishes each change of a run's steps on the project's stream.
  explicit Asks(server::Messages* told) : told_(told) {}

  // Takes the run on (again): its thread and whether it began in plan
  // mode. Its steps so far stay.
  void Track(const std::string& run, const std::string& thread, bool plan);
  // Lets go of the run: its waiting asks answer empty and expire, and its
  // plan approval and one-time allowances end. Rules for its thread stay.
  void Release(std::string_view run);

  // Whether the run began in plan mode.
  bool Plan(std::string_view run) const;
  // The run's steps in the order they were shown.
  std::vector<Step> Steps(std::string_view run) const;

  // Shows the card on the run and waits: the chosen option's id, "timeout"
  // after the ask time-out, or empty when the run is let go (or is not
  // taken on). The card's status then tells which.
  std::string ParkStep(std::string_view run, Step step);
  // Answers the card the run waits on with one of its options.
  errs::Status Answer(std::string_view run, std::string_view ask, std::string_view option);

  // "allow_always" lets the tool through for the rest of the run's thread;
  // "allow_once" lets one call of the tool with an equal input through
  // (any input when the raw text is empty or not JSON). Other kinds do
  // nothing.
  void Allow(std::string_view run, std::string_view tool, std::string_view raw,
             std::string_view kind);
  // Whether a rule lets this call through; uses up the run's first
  // one-time allowance for the tool.
  bool Allowed(std::string_view run, std::string_view tool, std::string_view raw);

  bool Approved(std::string_view run) const;
  void Approve(std::string_view run);

 private:
  struct allowance {
    std::string tool;
    std::optional<nlohmann::json> input;
  };
  struct run {
    std::string id;
    std::string thread;
    bool plan = false;
    bool released = false;
    bool approved = false;
    std::vector<Step> steps;
    std::vector<allowance> once;
    // Answers of the cards that wait, by ask id; empty until answered.
    std::map<std::string, std::optional<std::string>, std::less<>> waiting;
  };

  run* find(std::string_view id);
  const run* find(std::string_view id) const;
  // Tells the page the run's steps changed, from the step at index from.
  void publish(const run& r, std::size_t from);

  server::Messages* told_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, run, std::less<>> runs_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>>
      always_;  // thread to tools
  int64_t asked_ = 0;
};

// The project's asks, made on first use; s names a project (the
// project-less view counts).
Asks& AsksOf(const server::Server& s);

}  // namespace tulvo::projects
