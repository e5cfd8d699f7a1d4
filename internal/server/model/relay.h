// The house agent's model relay: a loopback HTTP server that takes the
// agent program's Messages API requests under a secret made at run time,
// forwards them to the cloud's model service with the account's token and
// streams the answers back unchanged, counting the credits of each turn and
// keeping the cloud's last refusal for the agent runner.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"
#include "internal/webclient/webclient.h"

namespace tulvo::cloud {
class Updates;
}

namespace tulvo::model {

using Clock = std::chrono::system_clock;

// The most of a request body the relay forwards.
inline constexpr std::uint64_t kMaxModelRequest = 24 << 20;
// The most of a 402 answer's body read and passed on.
inline constexpr std::size_t kMaxRefusalBody = 64 << 10;
// Counted credits nobody took are forgotten this long after their last
// addition.
inline constexpr std::chrono::hours kSpentKept{24};
// A connection to the cloud left idle this long is closed.
inline constexpr std::chrono::seconds kCloudIdle{90};

class ModelRelay {
 public:
  explicit ModelRelay(server::Host& h) : H(h) {}
  ~ModelRelay() { Close(); }
  ModelRelay(const ModelRelay&) = delete;
  ModelRelay& operator=(const ModelRelay&) = delete;

  // Starts the relay once on 127.0.0.1 and makes the secret when there is
  // none: the base address and the secret.
  errs::Result<std::pair<std::string, std::string>> Ensure();
  // Forgets the secret and the last refusal; the server keeps running.
  void Reset();
  // Stops listening.
  void Close();

  // Adds credits to a turn; nothing for an empty key or credits of 0 or
  // less.
  void Count(const std::string& turn, double credits);
  // The credits counted for the turn, which are then forgotten.
  double Spent(const std::string& turn);
  // Records a 402 answer's error as the last refusal when it has a code.
  void Note(std::string_view body);
  // The last refusal when it came at or after the time.
  std::optional<nlohmann::json> RefusalSince(Clock::time_point since);

  // The clock of the spent map; tests move it.
  std::function<Clock::time_point()> Now = [] { return Clock::now(); };

 private:
  struct turnSpent {
    double credits = 0;
    Clock::time_point at;
  };

  bool admit(server::Response& res, server::Request& req);
  void serve(server::Response& res, server::Request& req);
  void forward(server::Response& res, server::Request& req, const std::string& token,
               std::stop_token gone);
  void refuse(nlohmann::json refusal);
  void unreachable(server::Response& res);
  void clearUnreachable();

  server::Host& H;
  // The connections to the cloud, kept between requests: each turn would
  // otherwise pay a new connection and TLS handshake before its first byte.
  const std::shared_ptr<webclient::Pool> out = std::make_shared<webclient::Pool>(kCloudIdle);
  std::mutex mu;
  std::string base;
  std::string secret;
  std::unique_ptr<server::Listener> srv;
  std::optional<nlohmann::json> refused;
  Clock::time_point refusedAt;
  std::map<std::string, turnSpent> spent;
};

// What the host keeps of the cloud's parts in its cloud slot.
struct cloudArea {
  std::shared_ptr<ModelRelay> Model;
  std::shared_ptr<cloud::Updates> Updates;  // made once, by the first to ask
  std::once_flag UpdatesMade;
};

cloudArea& CloudOf(server::Host& h);

// The relay's own error answer, in the Messages API's error form.
void modelError(server::Response& res, int status, std::string_view kind, std::string_view message);

// Whether the account's status holds the key as true; false without an
// account.
bool AccountSays(server::Host& h, const char* key);
// This machine's device id from the account's status.
std::string DeviceOf(server::Host& h);

// Whether the studio turned the house model off: TULVO_MODELS, or "models"
// of policy.json in the app data folder, equal to "off" in any case.
bool modelsOff(const std::string& appFolder);
// Whether the house model may be listed among the agents.
bool ModelOffered(server::Host& h);
// Whether the house model can run now; else the reason.
std::pair<bool, std::string> ModelReady(server::Host& h);
// The account's change hook: a sign-out or a revoked sign-in resets the
// relay, and every change of who is signed in makes the house agent's
// connections start afresh through forget.
void modelAccountChanged(server::Host& h, const std::string& why,
                         const std::function<void(server::Host&, const std::string&)>& forget);

// The account's model usage from the cloud, as its bytes.
errs::Result<std::string> ModelUsage(server::Host& h, std::stop_token stop);
// GET /api/model/usage, for the app alone.
void UsageModule(const server::Server& s, server::Mux& mux);

// Makes the host's relay and fills the host's model slots and account
// hook; forget is the agent set-up's Forget.
void StartUp(server::Host& h, std::function<void(server::Host&, const std::string&)> forget);

}  // namespace tulvo::model
