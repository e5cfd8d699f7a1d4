// The one sign-in of this machine to the maker's service: its saved record,
// its status, the sign-in flows (browser with PKCE, device code), fresh
// access tokens, this machine's device entry and the site hand-off.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "internal/account/secrets.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/lifecycle/machine.h"

namespace tulvo::account {

inline constexpr const char* kErrOff = "sign-in isn't set up in this build";
inline constexpr const char* kNoCloud = "this build has no cloud address";
inline constexpr const char* kNotSignedIn = "not signed in";

// The declared machine "account" over the status word.
const lifecycle::Machine& AccountLife();

struct User {
  std::string id, email, name, picture;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("id", &User::id), field("email", &User::email),
                      omitEmpty("name", &User::name), omitEmpty("picture", &User::picture)};
  }
};

// The sign-in under way.
struct Pending {
  std::string method;  // "browser" or "code"
  std::string url;
  std::string user_code, page;
  std::string expires;  // RFC 3339 with fractions and the local offset
  std::string error;
  bool expired = false;
  std::chrono::system_clock::time_point until;  // expires as a time
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("method", &Pending::method), field("url", &Pending::url),
                      omitEmpty("user_code", &Pending::user_code),
                      omitEmpty("page", &Pending::page), field("expires", &Pending::expires),
                      omitEmpty("error", &Pending::error), omitEmpty("expired", &Pending::expired)};
  }
};

// What the account reports (GET /api/account, the account event).
struct Status {
  std::string state;
  bool configured = false;
  bool signed_in = false;
  std::optional<User> user;
  std::string device;
  std::string method;
  std::optional<Pending> pending;
  bool this_run_only = false;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("state", &Status::state), field("configured", &Status::configured),
                      field("signed_in", &Status::signed_in), omitEmpty("user", &Status::user),
                      field("device", &Status::device), omitEmpty("method", &Status::method),
                      omitEmpty("pending", &Status::pending),
                      omitEmpty("this_run_only", &Status::this_run_only)};
  }
};

// account.json.
struct Saved {
  std::optional<User> user;
  std::string device, method, signed_in_at, last_refresh;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{omitEmpty("user", &Saved::user), field("device", &Saved::device),
                      omitEmpty("method", &Saved::method),
                      omitEmpty("signed_in_at", &Saved::signed_in_at),
                      omitEmpty("last_refresh", &Saved::last_refresh)};
  }
};

// One machine of the account as the cloud lists it.
struct Device {
  std::string id, name, os, arch, app_version, first_seen_at, last_seen_at;
  bool this_ = false;  // the entry that is this machine
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("id", &Device::id), field("name", &Device::name),
                      field("os", &Device::os), field("arch", &Device::arch),
                      field("app_version", &Device::app_version),
                      field("first_seen_at", &Device::first_seen_at),
                      field("last_seen_at", &Device::last_seen_at),
                      omitEmpty("this", &Device::this_)};
  }
};

struct Config {
  std::string ClientID;  // empty: this build has no sign-in
  std::string WorkOS;    // the identity service; empty: its public address
  std::string Cloud;     // the maker's cloud and site; empty: the maker's site
  std::string Dir;       // the app data folder; empty keeps nothing on disk
  std::string Version;
  std::shared_ptr<Secrets> Store;  // none: the desktop's secret store
  std::function<errs::Status(const std::string& url)> Open;  // may be empty
  // How long one second of the services' answers and of the account's own
  // waits lasts; tests shorten it.
  std::chrono::milliseconds Second{1000};
};

// A caller's stop and the time it allows.
struct Ctx {
  std::stop_token stop;
  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max();
  static Ctx Within(std::chrono::milliseconds d, std::stop_token stop = {}) {
    return Ctx{std::move(stop), std::chrono::steady_clock::now() + d};
  }
};

class Account : public std::enable_shared_from_this<Account> {
 public:
  // Reads account.json (making the device id on a first start); never fails.
  static std::shared_ptr<Account> New(Config cfg);

  account::Status Status();
  std::string UserID();
  std::string Cloud() const { return cfg_.Cloud; }
  // Every hour a signed-in account refreshes its token and registers this
  // device again; returns at the stop.
  void Run(std::stop_token stop);

  // Told of every change with the why word, on a task of its own. Set once
  // after New, before any sign-in starts.
  std::function<void(account::Status, std::string why)> OnChange;

  // Sign-in: "code" starts a device-code sign-in, any other method one in
  // this machine's browser whose answer comes to redirect.
  errs::Result<Pending> Login(const std::string& method, const std::string& redirect);
  // Finishes a browser sign-in with what the browser brought back.
  errs::Status Callback(const Ctx& ctx, const std::string& code, const std::string& state,
                        const std::string& errorText);
  void Cancel();
  // Opens the waiting browser sign-in's page again: its address, and why
  // it did not open (the address is empty when none waits).
  std::pair<std::string, std::optional<errs::Error>> ReopenSignIn();

  // A usable access token, refreshed when near its end. Concurrent callers
  // share one refresh.
  errs::Result<std::string> AccessToken(const Ctx& ctx);
  // Exchanges the stored refresh token for new tokens; joins a refresh
  // already under way.
  errs::Status Refresh(const Ctx& ctx);
  // Signs out here and removes this device from the account; always
  // succeeds.
  void Logout(const Ctx& ctx);
  errs::Result<std::vector<Device>> Devices(const Ctx& ctx);
  errs::Status RemoveDevice(const Ctx& ctx, const std::string& id);
  // Opens a page of the maker's site, through a hand-off when signed in:
  // the page's plain address and the opener's error.
  std::pair<std::string, std::optional<errs::Error>> Page(const Ctx& ctx, const std::string& path);
  // A hand-off link that leads the browser signed in to next.
  errs::Result<std::string> ThroughSite(const Ctx& ctx, const std::string& next);
  // Tells the cloud the browser came back from a hand-off with the pass.
  errs::Status Arrived(const Ctx& ctx, const std::string& pass);

 private:
  explicit Account(Config cfg) : cfg_(std::move(cfg)) {}

  account::Status statusLocked() const;
  void changed(const std::string& why);  // mu_ held
  void save();                           // mu_ held

  errs::Result<Pending> loginCode();
  void poll(std::stop_token stop, Pending p, std::string deviceCode,
            std::chrono::milliseconds interval);
  void expire(const Pending& p);
  void fail(const std::string& text);
  errs::Status complete(const Ctx& ctx, const std::string& method, const nlohmann::json& answer);
  errs::Status check(const Ctx& ctx, const std::string& token, const std::string& userID);

  errs::Status refreshOnce(const Ctx& ctx);
  void signOutHere(const std::string& why);
  errs::Status registerDevice(const Ctx& ctx);
  errs::Result<std::string> handoff(const Ctx& ctx, const std::string& next);
  errs::Result<nlohmann::json> cloud(const Ctx& ctx, const std::string& method,
                                     const std::string& path, const std::string& token,
                                     const std::optional<nlohmann::json>& body);
  std::shared_ptr<Secrets> store();

  Config cfg_;
  std::mutex mu_;
  Saved s_;
  std::optional<Pending> pending_;
  std::string verifier_, state_;
  std::optional<std::stop_source> cancel_;
  std::string access_;
  std::chrono::system_clock::time_point accessExp_{};
  bool volatile_ = false;
  std::string told_;
  // The refresh under way, which later callers wait for (on flown_).
  struct Flight {
    bool done = false;
    errs::Status result;
  };
  std::shared_ptr<Flight> refreshing_;
  std::condition_variable_any flown_;
};

}  // namespace tulvo::account
