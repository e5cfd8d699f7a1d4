// The account's model usage, fetched from the cloud for the page.
#include "internal/server/host/callers.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/http/reply.h"
#include "internal/server/model/relay.h"
#include "internal/webclient/webclient.h"

namespace tulvo::model {

// Checks readiness before it asks for a token, so a host that isn't ready makes no request. The
// caller's stop goes to both the token call and the request. A 200 hands back the body unparsed;
// every other status becomes a refused error.
errs::Result<std::string> ModelUsage(server::Host& h, std::stop_token stop) {
  if (auto [ready, why] = ModelReady(h); !ready) return errs::Error(errs::Kind::refused, why);
  auto token = h.Acct->AccessToken(stop);
  if (!token) return token.error();
  webclient::Request req{
      .url = h.Acct->Cloud() + "/api/model/usage",
      .headers = {{"Authorization", "Bearer " + *token},
                  {"X-Tulvo-Device", DeviceOf(h)}},
      .limit = std::chrono::seconds(20),
      .keepAtMost = 1 << 20,
      .stop = stop};
  auto got = webclient::Do(req);
  if (!got) return got.error();
  if (got->status == 200) return std::move(got->body);
  std::string message;
  // With exceptions off, a body that isn't JSON parses to a discarded value, which is not an
  // object, so the message stays empty. Each level's type is tested before it is read, since an
  // error body may have another shape.
  if (auto j = nlohmann::json::parse(got->body, nullptr, false); j.is_object())
    if (auto e = j.find("error"); e != j.end() && e->is_object())
      if (auto m = e->find("message"); m != e->end() && m->is_string()) message = *m;
  return errs::Error(errs::Kind::refused, message);
}

void UsageModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("GET /api/model/usage",
             server::appRoute([s](server::Response& res, server::Request& req) {
               // Declared before the call and kept to the end of the handler, as its token is what
               // can stop the fetch.
               server::HangUpWatch watch(req);
               auto got = ModelUsage(*s.host, watch.Token());
               // Every kind of failure leaves as 409; only the message tells them apart.
               if (!got) {
                 server::Fail(res, 409, got.error().message());
                 return;
               }
               res.set(server::http::field::content_type, "application/json");
               res.body() = std::move(*got);
             }));
}

}  // namespace tulvo::model
