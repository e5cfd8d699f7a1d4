// An account for tests of the house model: its status, cloud and token are
// the test's to set.
#pragma once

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
  errs::Result<std::string> AccessToken(std::stop_token) override {
    std::lock_guard lock(mu);
    if (tokenFails) return errs::Error(errs::Kind::io, "the sign-in service is out of reach");
    return std::string("access-1");
  }

  std::mutex mu;
  bool configured = true;
  bool signedIn = true;
  bool tokenFails = false;
  std::string cloud;
};

}  // namespace tulvo::model::testing
