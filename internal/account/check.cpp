// The check of the access token a sign-in brought, against the identity
// service's key set, cached in jwks.json.
#include <filesystem>

#include "internal/account/exchange.h"
#include "internal/account/verify.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"

namespace tulvo::account {

errs::Status Account::check(const Ctx& ctx, const std::string& token, const std::string& userID) {
  // An account without a folder keeps nothing on disk, the key set included.
  const std::string path =
      cfg_.Dir.empty() ? "" : (std::filesystem::path(cfg_.Dir) / "jwks.json").string();
  JWKS keys;
  if (!path.empty())
    if (auto bytes = safefile::Read(path, safefile::kSettingsLimit))
      if (auto set = ParseJWKS(*bytes)) keys = std::move(*set);
  auto now = std::chrono::system_clock::now;
  Verified v = Verify(token, keys, cfg_.WorkOS, cfg_.ClientID, now());
  if (v.err) {
    // A stale or missing cache costs one fetch of the set, never more.
    webclient::Request req;
    req.url = cfg_.WorkOS + "/sso/jwks/" + webclient::Escape(cfg_.ClientID);
    auto answer = Exchange(std::move(req), ctx);
    if (!answer) return errs::Error("reading WorkOS's keys: " + answer.error().message());
    auto set = ParseJWKS(answer->dump());
    if (!set) return errs::Error("reading WorkOS's keys: " + set.error().message());
    if (!path.empty()) (void)safefile::Write(path, JWKSText(*set), 0600);
    v = Verify(token, *set, cfg_.WorkOS, cfg_.ClientID, now());
    if (v.err) return *v.err;
  }
  if (!userID.empty() && v.claims.sub != userID)
    return errs::Error("the access token is for another account");
  return {};
}

}  // namespace tulvo::account
