/*
 * Answers the page's account requests by passing them to the host's account and turning its
 * results into HTTP replies. Each handler is wrapped by route, which finds the account at the time
 * of the request and refuses with 409 when there is none. A browser sign-in starts in login,
 * returns through callback, and ends either on a page made here or, by way of the site, in
 * signedIn. Handlers that change the account reply with its new status, so the page needs no
 * second request.
 */
#include "internal/server/cloud/account_routes.h"

#include <map>

#include "internal/logtail/log.h"
#include "internal/server/cloud/account_port.h"
#include "internal/server/cloud/signin_page.h"
#include "internal/server/host/callers.h"
#include "internal/server/http/reply.h"
#include "internal/telemetry/client.h"

namespace tulvo::cloud {

using namespace std::chrono_literals;
using account::Ctx;
using server::Request;
using server::Response;
using server::Server;

namespace {

constexpr const char* kUnreachable = "Couldn't reach tulvolabs: ";
constexpr const char* kNoBrowser = "Couldn't open the browser: ";

// The maker's site pages the page may open.
const std::map<std::string, std::string>& sitePages() {
  static const std::map<std::string, std::string> pages = {
      {"pricing", "/pricing"},
      {"billing", "/api/account/billing"},
      {"credits", "/api/account/checkout?plan=pack"}};
  return pages;
}

// A text member of the body; a body that does not parse counts as empty.
std::string bodyText(const Request& req, const char* key) {
  auto body = server::ReadBody(req);
  if (!body || !body->is_object()) return "";
  auto it = body->find(key);
  // A member of another type counts as missing too: {"method":1} gives an empty string.
  return it != body->end() && it->is_string() ? it->get<std::string>() : "";
}

using Route = void (*)(account::Account&, const Server&, Response&, Request&);

// A route of the app itself on the host's one account.
server::Handler route(const Server& s, Route r) {
  return server::appRoute([s, r](Response& res, Request& req) {
    // Looked up on each request and not when the route is registered, so an account put on the
    // host later is the one used. The shared pointer keeps it alive until the handler returns.
    auto a = AccountOf(*s.host);
    if (!a) return server::Fail(res, 409, account::kErrOff);
    r(*a, s, res, req);
  });
}

void state(account::Account& a, const Server&, Response& res, Request&) {
  server::WriteJSON(res, a.Status());
}

void login(account::Account& a, const Server& s, Response& res, Request& req) {
  // A backend that other machines reach has no browser of the user's here.
  std::string method = bodyText(req, "method") == "code" || s.host->Remote ? "code" : "browser";
  auto p = a.Login(method, s.SelfURL() + "/api/account/callback");
  if (!p) {
    // The errors are told apart by their text, so the account must return exactly kErrOff for the
    // 409; everything else counts as a failure to reach the service.
    if (p.error().message() == account::kErrOff) return server::Fail(res, 409, account::kErrOff);
    return server::Fail(res, 502, kUnreachable + p.error().message());
  }
  server::WriteJSON(res, *p);
}

void cancel(account::Account& a, const Server&, Response& res, Request&) {
  a.Cancel();
  server::WriteJSON(res, a.Status());
}

void callback(account::Account& a, const Server& s, Response& res, Request& req) {
  // The description is written for people, so it is preferred over the bare error code.
  std::string errorText = req.Query("error_description");
  if (errorText.empty()) errorText = req.Query("error");
  // An error from the provider also goes through Callback, which checks the state first. A request
  // with the wrong state therefore can't end a sign-in that is waiting.
  if (auto st = a.Callback(Ctx::Within(30s), req.Query("code"), req.Query("state"), errorText); !st)
    return SignInPage(res, 400, "Sign-in didn't finish", st.error().message());
  // Where usage reporting is forced off the browser's arrival is not told.
  if (!telemetry::Forced(s.host->App))
    if (auto link = a.ThroughSite(Ctx::Within(5s), s.SelfURL() + "/api/account/signed-in")) {
      // The link holds a hand-off code made for this one arrival, so the redirect must not be
      // cached. If no link comes within 5 s the sign-in is already complete, and the page below is
      // shown instead.
      res.result(302);
      res.set(server::http::field::location, *link);
      res.set(server::http::field::cache_control, "no-store");
      return;
    }
  SignInPage(res, 200, "You're signed in", "Go back to tulvolabs. You can close this tab.");
}

void signedIn(account::Account& a, const Server&, Response& res, Request& req) {
  // The user is signed in by now, so a failure to tell the site is only logged and the page still
  // says so.
  if (std::string pass = req.Query("pass"); !pass.empty())
    if (auto st = a.Arrived(Ctx::Within(5s), pass); !st)
      logtail::Logf("account: telling the site the browser came back: {}", st.error().message());
  SignInPage(res, 200, "You're signed in", "Go back to tulvolabs. You can close this tab.");
}

void logout(account::Account& a, const Server&, Response& res, Request&) {
  a.Logout(Ctx::Within(20s));
  server::WriteJSON(res, a.Status());
}

void open(account::Account& a, const Server& s, Response& res, Request& req) {
  std::string page = bodyText(req, "page");
  auto known = sitePages().find(page);
  // signin is not in the table because its address belongs to the sign-in in progress. known may
  // then be the end of the map, and is not read on that path.
  if (known == sitePages().end() && page != "signin") return server::Fail(res, 400, "no such page");
  // The browser would open on the backend's machine, not in front of the user.
  if (s.host->Remote) return server::Fail(res, 409, "open it from this browser");
  // The address and the error can both be set. An error without an address means there was nothing
  // to open, 409; an error with one means the browser didn't start, 500.
  auto [url, err] = page == "signin" ? a.ReopenSignIn() : a.Page(Ctx::Within(20s), known->second);
  if (err) {
    if (url.empty()) return server::Fail(res, 409, err->message());
    return server::Fail(res, 500, kNoBrowser + err->message());
  }
  server::WriteJSON(res, nlohmann::json{{"url", url}});
}

void devices(account::Account& a, const Server&, Response& res, Request&) {
  auto list = a.Devices(Ctx::Within(20s));
  if (!list) return server::Fail(res, 502, kUnreachable + list.error().message());
  // Wraps the list so that the reply is an object with a devices member and not a bare array.
  struct Devices {
    std::vector<account::Device> devices;
    static constexpr auto fields() {
      return std::tuple{jsonform::field("devices", &Devices::devices)};
    }
  };
  server::WriteJSON(res, Devices{std::move(*list)});
}

void removeDevice(account::Account& a, const Server&, Response& res, Request& req) {
  if (auto st = a.RemoveDevice(Ctx::Within(20s), std::string(req.PathValue("id"))); !st)
    return server::Fail(res, 502, kUnreachable + st.error().message());
  // Removing the device in use signs the account out, so the page gets the status and not just a
  // success.
  server::WriteJSON(res, a.Status());
}

}  // namespace

void AccountModule(const Server& s, server::Mux& mux) {
  // The host's set-up registers these first on the project-less view: a
  // host that started without its account gets one with no sign-in then.
  EnsureAccount(*s.host);
  mux.Handle("GET /api/account", route(s, state));
  mux.Handle("POST /api/account/login", route(s, login));
  mux.Handle("POST /api/account/cancel", route(s, cancel));
  mux.Handle("GET /api/account/callback", route(s, callback));
  mux.Handle("GET /api/account/signed-in", route(s, signedIn));
  mux.Handle("POST /api/account/logout", route(s, logout));
  mux.Handle("POST /api/account/open", route(s, open));
  mux.Handle("GET /api/account/devices", route(s, devices));
}

// Separate from AccountModule so that the caller can register other routes between the two.
void DeviceRemovalModule(const Server& s, server::Mux& mux) {
  mux.Handle("DELETE /api/account/devices/{id}", route(s, removeDevice));
}

}  // namespace tulvo::cloud
