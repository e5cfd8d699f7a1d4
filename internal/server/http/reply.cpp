/*
 * Turns results and errors into HTTP answers and reads JSON request bodies. An error passes from
 * FailFor, which picks status and words by its kind, to FailAs, which tells the Failed hook and
 * then writes the body. Plain bypasses both the hook and the JSON form.
 */
#include "internal/server/http/reply.h"

#include <algorithm>
#include <cctype>

#include "internal/jsonform/bounded.h"

namespace tulvo::server {

FailedHook Failed;

int StatusOf(errs::Kind kind) {
  switch (kind) {
    case errs::Kind::notFound:
      return 404;
    case errs::Kind::invalid:
      return 400;
    case errs::Kind::stale:
    case errs::Kind::refused:
    case errs::Kind::conflict:
    case errs::Kind::held:
      return 409;
    case errs::Kind::cancelled:
      return 503;
    case errs::Kind::deadline:
      return 504;
    case errs::Kind::io:
    case errs::Kind::internal:
      break;
  }
  return 500;
}

void FailAs(Response& res, int status, std::string_view code, std::string_view message) {
  // The hook runs before res is touched, and it judges the status being sent: after FailFor that
  // is the route's fallback, not the kind's own status.
  if (status >= 500 && status != 502 && Failed) Failed(status, message);
  std::string body;
  jsonform::Writer w(body);
  w.beginObject();
  if (!code.empty()) {
    w.key("code");
    w.string(code);
  }
  w.key("error");
  w.string(message);
  w.endObject();
  body += '\n';
  res.set(http::field::content_type, "application/json");
  // A handler may have set no-store for a success before it failed; the error answer goes out
  // without it.
  res.erase(http::field::cache_control);
  res.result(status);
  res.body() = std::move(body);
}

void Fail(Response& res, int status, std::string_view message) { FailAs(res, status, "", message); }

void FailFor(Response& res, const errs::Error& err, int fallback) {
  const int status = StatusOf(err.kind());
  if (status >= 500) return FailAs(res, fallback, "", err.message());
  // With a code set, the whole message is kept, as in "open /gone: No such file or directory".
  // Without one only the cause is sent, so "bad name" wrapped by an open of /x loses the "open /x:
  // " part.
  FailAs(res, status, err.reason(), err.code() ? err.message() : err.cause());
}

void Plain(Response& res, int status, std::string_view message) {
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set("X-Content-Type-Options", "nosniff");
  res.result(status);
  res.body() = std::string(message) + "\n";
}

namespace {

using json = nlohmann::json;

// Whether a Content-Type names JSON: application/json or a type of the
// +json suffix, in any case, with or without parameters.
bool namesJSON(std::string_view type) {
  type = type.substr(0, type.find(';'));
  const auto first = type.find_first_not_of(" \t");
  // For " application/json " first is 1 and the last non-blank is at 16, so 16 characters remain.
  // All-blank text has to be caught first, as substr throws on npos.
  type = first == type.npos ? std::string_view{}
                            : type.substr(first, type.find_last_not_of(" \t") + 1 - first);
  std::string lower(type);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return lower == "application/json" ||
         (lower.starts_with("application/") && lower.ends_with("+json"));
}

}  // namespace

errs::Result<json> ReadBody(const Request& req) {
  std::string_view body = req.msg.body();
  // An empty body skips the type check and gets the parser's error instead.
  if (!body.empty() && !namesJSON(req.Header("Content-Type")))
    return errs::Error("the body must be JSON, sent with Content-Type: application/json");
  if (body.size() > kMaxRequestBody) body = body.substr(0, kMaxRequestBody);
  return jsonform::parse(body);
}

}  // namespace tulvo::server
