/*
 * Wraps the account in the interface the rest of the server uses, picks where its tokens are kept
 * and passes its changes on. StartAccount builds the account, UseAccount hooks up its change
 * callback and puts it on the host, and only then does a background thread begin its upkeep. Each
 * change goes through told, first to the app stream, then to the host's own hook, and for a
 * sign-in or sign-out to telemetry. EnsureAccount fills the gap when a host has no account, and
 * AccountOf unwraps the one it has.
 */
#include "internal/server/cloud/account_port.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "internal/account/browser.h"
#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"

namespace tulvo::cloud {

namespace {

// The account as the other packages see it.
class port final : public server::Account {
 public:
  explicit port(std::shared_ptr<account::Account> a) : a_(std::move(a)) {}
  nlohmann::json Status() override {
    return nlohmann::json::parse(jsonform::toJSON(a_->Status()));
  }
  std::string UserID() override { return a_->UserID(); }
  std::string Cloud() override { return a_->Cloud(); }
  errs::Result<std::string> AccessToken(std::stop_token stop) override {
    return a_->AccessToken(account::Ctx{std::move(stop)});
  }
  const std::shared_ptr<account::Account>& Real() const { return a_; }

 private:
  std::shared_ptr<account::Account> a_;
};

std::shared_ptr<account::Secrets> tokenStore(const server::Host& h) {
  if (const char* file = std::getenv("TULVO_KEYRING_FILE"); file && *file)
    return account::File(file);
  auto keychain = account::Keychain();
  auto probe = keychain->Get();
  // A keychain that answers but holds nothing is a working one, so it is kept. Any other error
  // means later saves would fail too, hence the file.
  if (probe || account::IsNone(probe.error())) return keychain;
  std::string file = (std::filesystem::path(h.App) / "keyring.json").string();
  logtail::Logf("account: the Secret Service doesn't answer ({}): the sign-in is kept in {}",
                probe.error().message(), file);
  return account::File(file);
}

// Tells every page, the model relay and telemetry of a change.
void told(server::Host& h, const account::Status& st, const std::string& why) {
  h.AppSubs.Emit(R"({"type":"account","account":)" + jsonform::toJSON(st) +
                 R"(,"why":)" + nlohmann::json(why).dump() + "}");
  if (h.Near.AccountChanged) h.Near.AccountChanged(h, why);
  const auto& telemetry = h.Near.Telemetry;
  // Only finished changes are reported: a reason such as pending reaches the pages and the hook
  // but sends no event.
  if (why == "signed_in")
    telemetry.Send("signed_in", {{"method", st.method.empty() ? "browser" : st.method}});
  else if (why == "signed_out" || why == "revoked")
    telemetry.Send("signed_out", {{"why", why}});
}

}  // namespace

void StartAccount(server::Host& h, const std::string& client, const std::string& workos,
                  const std::string& cloud) {
  account::AccountLife();
  auto a = account::Account::New({.ClientID = client,
                                  .WorkOS = workos,
                                  .Cloud = cloud,
                                  .Dir = h.App,
                                  .Version = h.Version,
                                  .Store = tokenStore(h),
                                  .Open = account::OpenBrowser});
  UseAccount(h, a);
  // The thread holds its own share of the account. An empty stop token can't be triggered, so
  // nothing here ends the upkeep early.
  std::thread([a] { a->Run(std::stop_token{}); }).detach();
}

void UseAccount(server::Host& h, std::shared_ptr<account::Account> a) {
  // The callback keeps a reference to the host, so the host must outlive every change the account
  // can report.
  a->OnChange = [&h](account::Status st, std::string why) { told(h, st, why); };
  h.Acct = std::make_shared<port>(std::move(a));
}

void EnsureAccount(server::Host& h) {
  static std::mutex mu;
  // The check and the set happen under one lock, so two callers at once can't each make an
  // account. One already set is left alone.
  std::lock_guard lock(mu);
  if (h.Acct) return;
  h.Acct = std::make_shared<port>(account::Account::New(
      {.Dir = h.App, .Version = h.Version, .Store = account::Memory()}));
}

std::shared_ptr<account::Account> AccountOf(const server::Host& h) {
  // The cast gives null both for no account and for another kind, so callers need only one check.
  auto* p = dynamic_cast<port*>(h.Acct.get());
  return p ? p->Real() : nullptr;
}

}  // namespace tulvo::cloud
