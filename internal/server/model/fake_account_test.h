// An account for tests of the house model: its status, cloud and token are
// the test's to set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/server/host/host.h"

namespace tulvo::model::testing {

class FakeAccount : public server::Account {
 public:
  nlohmann::json Status() override {
    std::lock_guard lock(mu);
    return {{"state", signedIn ? "signed_in" : "signed_out"},
            {"configured", configured},
            {"signed_in", signedIn},
            {"device", "dev-7"}};
  }
  std::string UserID() override { return signedIn ? "user-1" : ""; }
  std::string Cloud() override {
    std::lock_guard lock(mu);
    return cloud;
  }
  errs::Result<std::string> AccessToken(std::stop_token stop) override {
    std::unique_lock lock(mu);
    if (tokenWaits) {
      // A refresh that hangs until its caller gives up.
      std::condition_variable_any never;
      never.wait_for(lock, stop, std::chrono::seconds(20), [] { return false; });
      stoppedWaiting = stop.stop_requested();
      return errs::Error(errs::Kind::cancelled, "stopped");
    }
    if (tokenFails) return errs::Error(errs::Kind::io, "the sign-in service is out of reach");
    return std::string("access-1");
  }

  std::mutex mu;
  bool configured = true;
  bool signedIn = true;
  bool tokenFails = false;
  bool tokenWaits = false;
  bool stoppedWaiting = false;
  std::string cloud;
};

}  // namespace tulvo::model::testing
