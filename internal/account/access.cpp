// Fresh access tokens, the refresh behind them, and signing out.
#include <fmt/format.h>

#include "internal/account/exchange.h"
#include "internal/account/verify.h"
#include "internal/logtail/log.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::account {

using nlohmann::json;
using std::chrono::system_clock;

// Gives the cached token while more than 30 seconds remain. Otherwise it refreshes with mu_
// released, because Refresh locks that non-recursive mutex itself.
errs::Result<std::string> Account::AccessToken(const Ctx& ctx) {
  {
    std::lock_guard lock(mu_);
    if (!s_.user) return errs::Error(kNotSignedIn);
    if (!access_.empty() && accessExp_ - system_clock::now() > std::chrono::seconds(30))
      return access_;
  }
  if (auto st = Refresh(ctx); !st) return st.error();
  std::lock_guard lock(mu_);
  // A sign-out may have run while the lock was free, so the user is checked again.
  if (!s_.user) return errs::Error(kNotSignedIn);
  return access_;
}

errs::Status Account::Refresh(const Ctx& ctx) {
  std::shared_ptr<Flight> flight;
  {
    std::unique_lock lock(mu_);
    if (refreshing_) {
      // With rotating refresh tokens a second exchange of the same token
      // would be refused and sign out: the later callers take this one's.
      flight = refreshing_;
      auto done = [&] { return flight->done; };
      // A caller that gives up here stops only its own wait; the flight goes on for the others.
      bool ok = ctx.until == std::chrono::steady_clock::time_point::max()
                    ? flown_.wait(lock, ctx.stop, done)
                    : flown_.wait_until(lock, ctx.stop, ctx.until, done);
      if (!ok)
        return ctx.stop.stop_requested() ? errs::Error(errs::Kind::cancelled, "stopped")
                                         : errs::Error(errs::Kind::deadline, "the time ran out");
      return flight->result;
    }
    flight = refreshing_ = std::make_shared<Flight>();
  }
  // Runs without mu_, which refreshOnce takes itself, so status calls are not held up by the
  // exchange.
  errs::Status st = refreshOnce(ctx);
  std::lock_guard lock(mu_);
  flight->done = true;
  flight->result = st;
  // Cleared under the same lock that sets the result, so the next caller starts a new flight.
  // Waiters still read this one through their own shared pointer.
  refreshing_.reset();
  flown_.notify_all();
  return st;
}

errs::Status Account::refreshOnce(const Ctx& ctx) {
  {
    std::lock_guard lock(mu_);
    if (!s_.user || cfg_.ClientID.empty() || cfg_.WorkOS.empty()) return errs::Error(kNotSignedIn);
  }
  auto token = store()->Get();
  if (!token) {
    signOutHere("revoked");
    return token.error();
  }
  auto answer = Authenticate(cfg_, ctx, {{"grant_type", "refresh_token"}, {"refresh_token", *token}});
  if (!answer) {
    // Errors that Refused does not recognise leave the sign-in in place for a later try.
    if (Refused(answer.error())) signOutHere("revoked");
    return answer.error();
  }
  // With rotating tokens the one just sent is spent, so the new one must replace it for the next
  // refresh. An answer without one leaves the stored token alone.
  if (std::string next = Text(*answer, "refresh_token"); !next.empty())
    if (auto st = store()->Set(next); !st)
      logtail::Logf("account: keychain: {}", st.error().message());
  std::string access = Text(*answer, "access_token");
  json user = answer->is_object() && answer->contains("user") ? (*answer)["user"] : json();
  std::lock_guard lock(mu_);
  access_ = access;
  accessExp_ = Expiry(access, system_clock::now());
  s_.last_refresh = textfmt::RFC3339(system_clock::now());
  // The profile changes only if the answer names a user; an empty full name keeps the saved one.
  if (s_.user && !Text(user, "id").empty()) {
    s_.user->email = Text(user, "email");
    s_.user->picture = Text(user, "profile_picture_url");
    if (std::string name = FullName(user); !name.empty()) s_.user->name = name;
  }
  save();
  return {};
}

// The stored token is deleted before mu_ is taken, because store() locks it too. If no user is
// left, nothing is saved or announced.
void Account::signOutHere(const std::string& why) {
  (void)store()->Delete();
  std::lock_guard lock(mu_);
  if (!s_.user) return;
  // The device id outlives the sign-out, so this machine keeps its identity at the next sign-in.
  s_ = Saved{.device = s_.device};
  access_.clear();
  accessExp_ = {};
  save();
  changed(why);
}

// The device entry is removed first, since that needs an access token and signOutHere discards it.
// A failed removal is only logged. If the refresh inside AccessToken already signed out as
// "revoked", the last call finds no user and announces nothing.
void Account::Logout(const Ctx& ctx) {
  Cancel();
  if (auto token = AccessToken(ctx)) {
    std::string id;
    {
      std::lock_guard lock(mu_);
      id = s_.device;
    }
    if (auto gone = cloud(ctx, "DELETE", "/api/account/devices/" + webclient::Escape(id), *token,
                          std::nullopt);
        !gone)
      logtail::Logf("account: removing this device: {}", gone.error().message());
  }
  signOutHere("signed_out");
}

}  // namespace tulvo::account
