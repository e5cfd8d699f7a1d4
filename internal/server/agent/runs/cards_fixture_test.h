// An artist who answers a run area's cards from another thread, as the
// page would, and the ask time-out set for a test.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "internal/server/agent/runs/agents.h"

namespace tulvo::runs::testing {

// Sets TULVO_ASK_TIMEOUT for the test (null: unset) and puts back what was
// there.
class AskTimeoutEnv {
 public:
  explicit AskTimeoutEnv(const char* value) {
    if (const char* was = getenv("TULVO_ASK_TIMEOUT")) was_ = was;
    if (value)
      setenv("TULVO_ASK_TIMEOUT", value, 1);
    else
      unsetenv("TULVO_ASK_TIMEOUT");
  }
  ~AskTimeoutEnv() {
    if (was_)
      setenv("TULVO_ASK_TIMEOUT", was_->c_str(), 1);
    else
      unsetenv("TULVO_ASK_TIMEOUT");
  }

 private:
  std::optional<std::string> was_;
};

// A card as the page saw it in the run events.
struct Seen {
  std::string run;
  Step card;
};

// Follows the area's run events from its making on.
class Artist {
 public:
  explicit Artist(Agents& area) : area_(area) { std::tie(q_, end_) = area.Subscribe(); }
  ~Artist() { end_(); }

  // The next card that starts waiting; none within a few seconds.
  std::optional<Seen> NextCard() {
    RunEvent ev;
    // One event may show several new cards.
    while (ahead_.empty() && q_->Next(ev, std::chrono::seconds(5)))
      for (const Step& step : ev.run.steps)
        if (Waiting(step.status) && shown_.insert(step.id).second)
          ahead_.push_back(Seen{ev.run.id, step});
    if (ahead_.empty()) return std::nullopt;
    Seen next = std::move(ahead_.front());
    ahead_.pop_front();
    return next;
  }

  // On another thread: waits for the next card and gives the answer; the
  // future holds the card it answered.
  std::future<std::optional<Seen>> Answers(AskAnswer answer) {
    return std::async(std::launch::async, [this, answer] {
      auto seen = NextCard();
      if (seen) {
        auto st = area_.Answer(seen->run, seen->card.id, answer);
        EXPECT_TRUE(st) << st.error().message();
      }
      return seen;
    });
  }
  std::future<std::optional<Seen>> Answers(std::string option) {
    return Answers(AskAnswer{.option = std::move(option)});
  }

 private:
  Agents& area_;
  std::shared_ptr<RunFeed::Queue> q_;
  std::function<void()> end_;
  std::set<std::string> shown_;
  std::deque<Seen> ahead_;
};

}  // namespace tulvo::runs::testing
