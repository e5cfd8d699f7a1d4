// This machine's entry among the account's devices, the device list, and
// the hand-off that opens the maker's site signed in.
#include "internal/account/device_name.h"
#include "internal/account/exchange.h"
#include "internal/jsonform/record.h"

namespace tulvo::account {

using nlohmann::json;

// Fails before building a request when no site address is configured. Every other outcome is
// Exchange's, so a success can be a null JSON value when the site answers with an empty body.
errs::Result<json> Account::cloud(const Ctx& ctx, const std::string& method,
                                  const std::string& path, const std::string& token,
                                  const std::optional<json>& body) {
  if (cfg_.Cloud.empty()) return errs::Error(kNoCloud);
  webclient::Request req;
  req.method = method;
  req.url = cfg_.Cloud + path;
  req.headers = {{"Authorization", "Bearer " + token}};
  if (body) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = body->dump();
  }
  return Exchange(std::move(req), ctx);
}

errs::Status Account::registerDevice(const Ctx& ctx) {
  auto token = AccessToken(ctx);
  if (!token) return token.error();
  std::string id;
  {
    // The id is copied inside its own block so that mu_ is released before the network exchange; a
    // slow site then cannot hold up other users of s_.
    std::lock_guard lock(mu_);
    id = s_.device;
  }
  json body = {{"id", id},           {"name", DeviceName()},
               {"os", "linux"},      {"arch", "amd64"},
               {"app_version", cfg_.Version}};
  // Only failure matters here; whatever the site answers on success is dropped.
  if (auto done = cloud(ctx, "POST", "/api/account/devices", *token, body); !done)
    return done.error();
  return {};
}

errs::Result<std::vector<Device>> Account::Devices(const Ctx& ctx) {
  auto token = AccessToken(ctx);
  if (!token) return token.error();
  auto answer = cloud(ctx, "GET", "/api/account/devices", *token, std::nullopt);
  if (!answer) return answer.error();
  struct List {
    std::vector<Device> devices;
    static constexpr auto fields() { return std::tuple{jsonform::field("devices", &List::devices)}; }
  } list;
  // An answer that is not an object, such as the null of an empty body, leaves the list empty and
  // is not an error.
  if (answer->is_object())
    if (auto st = jsonform::fromValue(*answer, list); !st) return st.error();
  std::string me;
  {
    std::lock_guard lock(mu_);
    me = s_.device;
  }
  // The mark is worked out here by comparing ids, after decoding, so it does not depend on what
  // the site sent for it.
  for (auto& d : list.devices) d.this_ = d.id == me;
  return list.devices;
}

errs::Status Account::RemoveDevice(const Ctx& ctx, const std::string& id) {
  std::string me;
  {
    std::lock_guard lock(mu_);
    me = s_.device;
  }
  // This machine's own id leads to a sign-out instead of a DELETE sent from here, and no token is
  // asked for first.
  if (id == me) {
    Logout(ctx);
    return {};
  }
  auto token = AccessToken(ctx);
  if (!token) return token.error();
  // The id becomes one path segment, so it is escaped; a "/" or "?" in it would otherwise change
  // which address is asked.
  if (auto gone = cloud(ctx, "DELETE", "/api/account/devices/" + webclient::Escape(id), *token,
                        std::nullopt);
      !gone)
    return gone.error();
  return {};
}

errs::Result<std::string> Account::handoff(const Ctx& ctx, const std::string& next) {
  auto token = AccessToken(ctx);
  if (!token) return token.error();
  auto answer = cloud(ctx, "POST", "/api/account/handoff", *token, json{{"next", next}});
  if (!answer) return answer.error();
  std::string url = Text(*answer, "url");
  // Only the site's own one-time link may take the browser anywhere.
  if (!url.starts_with(cfg_.Cloud + "/api/account/handoff?code="))
    return errs::Error("the site answered no hand-off");
  return url;
}

errs::Result<std::string> Account::ThroughSite(const Ctx& ctx, const std::string& next) {
  return handoff(ctx, next);
}

errs::Status Account::Arrived(const Ctx& ctx, const std::string& pass) {
  auto token = AccessToken(ctx);
  if (!token) return token.error();
  if (auto done = cloud(ctx, "POST", "/api/account/handoff/arrived", *token, json{{"code", pass}});
      !done)
    return done.error();
  return {};
}

// Gives the plain address beside the error, so a caller can still show it when no browser opens.
// The address is empty only when the account is not configured or no site is set.
std::pair<std::string, std::optional<errs::Error>> Account::Page(const Ctx& ctx,
                                                                 const std::string& path) {
  if (!Status().configured) return {"", errs::Error(kErrOff)};
  // Without the site's address there is no page to open.
  if (cfg_.Cloud.empty()) return {"", errs::Error(kNoCloud)};
  std::string url = cfg_.Cloud + path;
  if (!cfg_.Open) return {url, errs::Error("there is no browser to open it in")};
  std::string open = url;
  // Signed in, the one-time link replaces the plain address. A failed hand-off is not reported:
  // the page opens without it.
  if (!UserID().empty())
    if (auto link = handoff(ctx, path)) open = *link;
  if (auto st = cfg_.Open(open); !st) return {url, st.error()};
  return {url, std::nullopt};
}

}  // namespace tulvo::account
