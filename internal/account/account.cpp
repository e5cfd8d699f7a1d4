/*
 * Loads the saved sign-in, reports its state and refreshes it in the background. The factory
 * settles the device id and drops a saved user whose secret is gone before anyone else can hold
 * the object. Later readers take mu_ and get copies, while the save and announce helpers expect
 * the caller to hold it.
 */
#include "internal/account/account.h"

#include <openssl/rand.h>

#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "internal/jsonform/writer.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"

namespace tulvo::account {

namespace {

std::string trimSlash(std::string s) {
  while (s.ends_with('/')) s.pop_back();
  return s;
}

// A random version-4 UUID in lower-case hex.
std::string newDeviceID() {
  unsigned char b[16];
  RAND_bytes(b, sizeof b);
  // These two lines set the version and variant bits: A7 becomes 47 in byte 6, and FF becomes BF
  // in byte 8.
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  std::string hex;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) hex += '-';
    hex += fmt::format("{:02x}", b[i]);
  }
  return hex;
}

}  // namespace

std::shared_ptr<Account> Account::New(Config cfg) {
  cfg.WorkOS = trimSlash(cfg.WorkOS);
  cfg.Cloud = trimSlash(cfg.Cloud);
  if (!cfg.Store) cfg.Store = Keychain();
  std::shared_ptr<Account> a(new Account(std::move(cfg)));
  std::string path = (std::filesystem::path(a->cfg_.Dir) / "account.json").string();
  // Without a folder there is no record to read, so each start gets a new device id.
  if (a->cfg_.Dir.empty()) {
    a->s_.device = newDeviceID();
    return a;
  }
  if (auto st = safefile::ReadJSON(path, a->s_); !st) {
    logtail::Logf("account: {}", st.error().message());
    // Drops whatever a failed read may have filled in; the empty record then gets a new device id
    // below.
    a->s_ = Saved{};
  }
  std::lock_guard lock(a->mu_);
  if (a->s_.device.empty()) {
    a->s_.device = newDeviceID();
    a->save();
  }
  // Only a store that reports no secret ends the saved sign-in; any other store error keeps it.
  if (a->s_.user)
    if (auto token = a->cfg_.Store->Get(); !token && IsNone(token.error())) {
      a->s_ = Saved{.device = a->s_.device};
      a->save();
    }
  return a;
}

// Needs mu_ held. The order of the tests decides the word: a waiting or failed sign-in hides
// "signed_in" in state, while the signed_in flag stays true.
account::Status Account::statusLocked() const {
  account::Status st;
  // Sign-in needs both a client id and the identity service's address.
  st.configured = !cfg_.ClientID.empty() && !cfg_.WorkOS.empty();
  st.signed_in = s_.user.has_value();
  st.user = s_.user;
  st.device = s_.device;
  st.method = s_.method;
  st.pending = pending_;
  st.this_run_only = volatile_ && st.signed_in;
  if (!st.configured)
    st.state = "off";
  else if (pending_ && !pending_->error.empty())
    st.state = "failed";
  else if (pending_)
    st.state = "waiting";
  else if (st.signed_in)
    st.state = "signed_in";
  else
    st.state = "signed_out";
  return st;
}

account::Status Account::Status() {
  std::lock_guard lock(mu_);
  return statusLocked();
}

std::string Account::UserID() {
  std::lock_guard lock(mu_);
  return s_.user ? s_.user->id : "";
}

void Account::changed(const std::string& why) {
  account::Status st = statusLocked();
  // Must come before told_ is overwritten, since it checks the step from the last announced state
  // to the new one.
  AccountLife().Check(told_, st.state);
  told_ = st.state;
  // The hook may call back into the account: it runs on its own task.
  if (OnChange) std::thread([hook = OnChange, st, why] { hook(st, why); }).detach();
}

void Account::save() {
  if (cfg_.Dir.empty()) return;
  std::string path = (std::filesystem::path(cfg_.Dir) / "account.json").string();
  (void)safefile::Write(path, jsonform::layOut(jsonform::toJSON(s_), 2) + "\n", 0600);
}

// Copies the pointer under the lock, so that calls to the secret store run without holding mu_.
std::shared_ptr<Secrets> Account::store() {
  std::lock_guard lock(mu_);
  return cfg_.Store;
}

void Account::Run(std::stop_token stop) {
  std::mutex m;
  std::condition_variable_any cv;
  auto wait = [&](std::chrono::milliseconds d) {
    std::unique_lock lock(m);
    // The predicate is never true, so the wait ends by time or stop, and the result is false once
    // a stop is requested.
    return !cv.wait_for(lock, stop, d, [] { return false; }) && !stop.stop_requested();
  };
  if (!wait(5 * cfg_.Second)) return;
  do {
    // In a do-while loop, continue jumps to the condition, so a signed-out account still waits the
    // full hour before the next look.
    if (UserID().empty()) continue;
    // The refresh and the registration share this one limit of 60 seconds.
    Ctx ctx = Ctx::Within(60 * cfg_.Second, stop);
    if (Refresh(ctx)) (void)registerDevice(ctx);
  } while (wait(3600 * cfg_.Second));
}

}  // namespace tulvo::account
