// The relay's requests: checked at their head, then forwarded to the cloud
// with the account's token, the answer streamed back as it comes.
#include <charconv>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "internal/logtail/log.h"
#include "internal/server/host/callers.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/model/charges.h"
#include "internal/server/model/relay.h"
#include "internal/server/model/stream_copy.h"
#include "internal/webclient/webclient.h"

namespace tulvo::model {

namespace {

namespace http = server::http;

constexpr std::string_view kBearer = "Bearer ";
// The answer is read from the cloud a chunk at a time; what came while the
// last write went out is sent as one chunk in one write, up to kCopyHeld
// bytes. Small reads hand the copy its bytes sooner and leave less of the
// answer's end queued behind one read.
constexpr std::size_t kCopyChunk = 64 << 10;
constexpr std::size_t kCopyHeld = 1 << 20;
constexpr std::string_view kAgain = "Sign in to tulvolabs again.";

// The agent's headers the cloud gets, and the cloud's the agent gets.
constexpr std::string_view kAsked[] = {"Content-Type", "Accept", "Anthropic-Version",
                                       "Anthropic-Beta"};
constexpr std::string_view kTold[] = {"Content-Type", "Cache-Control", "Retry-After"};

std::string keyOf(const server::Request& req) {
  std::string_view auth = req.Header("Authorization");
  if (auth.size() > kBearer.size() && auth.starts_with(kBearer)) auth.remove_prefix(kBearer.size());
  return std::string(auth.empty() ? req.Header("X-Api-Key") : auth);
}

// The head of a streamed answer: its body follows in chunks, so the agent
// can tell an answer that broke off from one that ended.
std::string headOf(const webclient::Answer& a) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", a.status,
                                 std::string_view(http::obsolete_reason(http::status(a.status))));
  for (std::string_view name : kTold)
    if (std::string v = a.Header(name); !v.empty()) head += fmt::format("{}: {}\r\n", name, v);
  head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  return head;
}

}  // namespace

bool ModelRelay::admit(server::Response& res, server::Request& req) {
  std::string wantBase, wantKey;
  {
    std::lock_guard lock(mu);
    wantBase = base;
    wantKey = secret;
  }
  // A web page's request carries an Origin; another host name may be a
  // rebinding page's.
  if ("http://" + std::string(req.Header("Host")) != wantBase || !req.Header("Origin").empty()) {
    modelError(res, 403, "permission_error", "Not from this editor's agent.");
    return false;
  }
  if (wantKey.empty() || !server::same(keyOf(req), wantKey)) {
    modelError(res, 401, "authentication_error", kAgain);
    return false;
  }
  if (req.msg.method() != http::verb::post ||
      (req.path != "/v1/messages" && req.path != "/v1/messages/count_tokens")) {
    modelError(res, 404, "not_found_error", "Not here.");
    return false;
  }
  // Judged by its declared length before any of it is read.
  std::string_view declared = req.Header("Content-Length");
  std::uint64_t n = 0;
  if (std::from_chars(declared.data(), declared.data() + declared.size(), n).ec == std::errc{} &&
      n > kMaxModelRequest) {
    modelError(res, 413, "request_too_large",
               fmt::format("The request is over {} MiB.", kMaxModelRequest >> 20));
    return false;
  }
  return true;
}

void ModelRelay::unreachable(server::Response& res) {
  refuse({{"code", "unreachable"}, {"can_add_credits", false}});
  modelError(res, 529, "overloaded_error",
             "Couldn't reach tulvolabs. Check your internet connection.");
}

void ModelRelay::serve(server::Response& res, server::Request& req) {
  if (auto [ready, why] = ModelReady(H); !ready) {
    modelError(res, 401, "authentication_error", why + ".");
    return;
  }
  server::HangUpWatch watch(req);
  auto token = H.Acct->AccessToken(watch.Token());
  if (!token) {
    if (watch.Token().stop_requested())
      req.Streamed = true;  // nobody to answer
    else if (AccountSays(H, "signed_in"))
      unreachable(res);
    else
      modelError(res, 401, "authentication_error", kAgain);
    return;
  }
  forward(res, req, *token, watch.Token());
}

void ModelRelay::forward(server::Response& res, server::Request& req, const std::string& token,
                         std::stop_token gone) {
  const std::string cloud = H.Acct->Cloud();
  if (cloud.empty()) {
    modelError(res, 500, "api_error", "The request couldn't be sent.");
    return;
  }
  webclient::Request ask{.method = "POST",
                         .url = cloud + "/api/model" + req.path,
                         .body = std::move(req.msg.body()),
                         .limit = std::chrono::milliseconds(0),
                         .headersWithin = std::chrono::seconds(600),
                         .stop = gone,
                         .chunk = kCopyChunk,
                         .pool = out};
  for (std::string_view name : kAsked)
    if (auto v = req.Header(name); !v.empty()) ask.headers.emplace_back(name, v);
  ask.headers.emplace_back("Authorization", "Bearer " + token);
  ask.headers.emplace_back("X-Tulvo-Device", DeviceOf(H));

  webclient::Answer head;
  std::optional<Charges> charges;
  std::string refusal;  // a 402 answer's first bytes
  StreamCopy copy([&req](std::string_view bytes) { return req.Raw(bytes); }, kCopyHeld, gone);
  bool streaming = false, broken = false;
  std::string opening;  // the head, until it leaves with the first chunk
  ask.OnHeaders = [&](const webclient::Answer& a) {
    head = a;
    if (a.status == 402) return;
    if (a.status < 300) clearUnreachable();
    charges.emplace(a.Header("Content-Type"));
    streaming = true;
    // A batch priority, right for the edits' event streams, would only
    // slow this one answer down.
    req.OneAnswer = true;
    opening = headOf(a);
  };
  ask.OnBody = [&](std::string_view chunk) {
    if (head.status == 402) {
      refusal.append(chunk.substr(0, kMaxRefusalBody - refusal.size()));
      return refusal.size() < kMaxRefusalBody;
    }
    if (broken) return false;
    // Counted here, not on the copy's thread: on loopback a write also
    // carries the agent's side of the receiving, which makes the writing
    // the busier half.
    charges->Write(chunk);
    if (!opening.empty()) {
      // The head and the first chunk leave in one write from the request's
      // own thread, so the stream is admitted (or refused) here and the
      // agent's first byte waits on no hand-over to the copy's thread. The
      // rest follows through the copy.
      opening.append(fmt::format("{:x}\r\n", chunk.size())).append(chunk).append("\r\n");
      broken = !req.Raw(opening);
      opening.clear();
      return !broken;
    }
    return copy.Put(chunk);
  };
  auto [answer, fault] = webclient::Exchange(ask);

  if (head.status == 402) {
    Note(refusal);
    res.result(402);
    for (std::string_view name : kTold)
      if (std::string v = head.Header(name); !v.empty()) res.set(name, v);
    res.body() = std::move(refusal);
    res.prepare_payload();
    return;
  }
  if (!streaming) {
    if (gone.stop_requested())
      req.Streamed = true;
    else
      unreachable(res);
    return;
  }
  req.Streamed = true;
  // The turn's credits are counted before the answer's end goes out, so a
  // turn that ends with it finds them.
  if (std::string_view turn = req.Header("X-Tulvo-Turn"); !turn.empty() && head.status < 300)
    Count(std::string(turn), charges->Total());
  const std::string_view ending = answer ? "0\r\n\r\n" : "";
  if (!opening.empty())  // no body came: the head and the end at once
    broken = !req.Raw(opening.append(ending));
  else if (!copy.Finish(broken ? "" : ending))  // the end leaves with the last of the body
    broken = true;
  if (!answer && !broken && !gone.stop_requested())
    logtail::Logf("model relay: the answer broke off: {}", fault.message);
}

}  // namespace tulvo::model
