// What the host's telemetry slots were given, for tests of the places that
// report: each event as {"event", "props"}, each milestone as
// {"milestone"}, each error report as {"error": [kind, type, message]}.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/server/host/host.h"

namespace tulvo::server::testing {

class Told {
 public:
  // Takes the host's slots until it goes.
  explicit Told(Host& h) : h_(h) {
    h.Near.Telemetry = {
        .Event = [this](const std::string& name,
                        const nlohmann::json& props) { return note({{"event", name}, {"props", props}}); },
        .Milestone = [this](const std::string& name) { return note({{"milestone", name}}); },
        .Error =
            [this](const std::string& kind, const std::string& type, const std::string& message) {
              return note({{"error", {kind, type, message}}});
            }};
  }
  ~Told() { h_.Near.Telemetry = {}; }
  Told(const Told&) = delete;
  Told& operator=(const Told&) = delete;

  nlohmann::json All() {
    std::lock_guard lock(mu_);
    return nlohmann::json(items_);
  }
  void Clear() {
    std::lock_guard lock(mu_);
    items_.clear();
  }

 private:
  bool note(nlohmann::json item) {
    std::lock_guard lock(mu_);
    items_.push_back(std::move(item));
    return true;
  }
  Host& h_;
  std::mutex mu_;
  std::vector<nlohmann::json> items_;
};

}  // namespace tulvo::server::testing
