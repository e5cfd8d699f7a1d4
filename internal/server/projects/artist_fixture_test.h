// A project with its asks and an artist who answers cards from another
// thread, as the page would.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/projects/asks.h"

namespace tulvo::projects::testing {

// Sets TULVO_ASK_TIMEOUT for the test and puts back what was there.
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

// A card as the page saw it on the project's stream.
struct Seen {
  std::string run;
  Step card;
};

// Follows the project's stream from its making on.
class Artist {
 public:
  explicit Artist(server::Proj& p) { std::tie(q_, end_) = p.Told.Subscribe(); }
  ~Artist() { end_(); }

  // The next card that starts waiting; none within a few seconds.
  std::optional<Seen> NextCard() {
    std::string msg;
    while (q_->Next(msg, std::chrono::seconds(5))) {
      auto j = nlohmann::json::parse(msg);
      if (j["type"] != "run") continue;
      for (const auto& step : j["run"]["steps"]) {
        if (step.value("status", "") != "waiting") continue;
        const std::string id = step["id"];
        if (shown_.contains(id)) continue;
        shown_.insert(id);
        Step card;
        EXPECT_TRUE(jsonform::fromValue(step, card));
        return Seen{j["run"]["id"], card};
      }
    }
    return std::nullopt;
  }

  // On another thread: waits for the next card and picks the option; the
  // future holds the card it answered.
  std::future<std::optional<Seen>> Answers(Asks& asks, std::string option) {
    return std::async(std::launch::async, [this, &asks, option] {
      auto seen = NextCard();
      if (seen) {
        auto st = asks.Answer(seen->run, seen->card.id, option);
        EXPECT_TRUE(st) << st.error().message();
      }
      return seen;
    });
  }

 private:
  std::shared_ptr<server::Messages::Queue> q_;
  std::function<void()> end_;
  std::set<std::string> shown_;
};

// A project view without an engine, the way a parked project is.
struct ProjectView {
  server::Host host;
  server::Proj proj;
  server::Server S() { return server::Server{&host, &proj}; }
};

}  // namespace tulvo::projects::testing
