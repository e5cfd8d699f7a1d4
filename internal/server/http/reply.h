// How every handler answers: JSON success bodies, JSON error bodies, and
// the status an error's kind answers with. The gate's and the route table's
// plain-text answers are written with Plain.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/http/request.h"

namespace tulvo::server {

// Told about every error answer of 500 and above except 502; set once at
// start-up (telemetry), read without a lock afterwards.
using FailedHook = std::function<void(int status, std::string_view message)>;
extern FailedHook Failed;

// The HTTP status that answers an error of the kind.
int StatusOf(errs::Kind kind);

// The error body: {"code": code, "error": message}, the code left out when
// empty.
void FailAs(Response& res, int status, std::string_view code, std::string_view message);
void Fail(Response& res, int status, std::string_view message);
// Answers the error. One of the caller's making (a kind whose status is
// below 500) answers that status with its reason as the code, in its own
// words: its cause, as whoever wrapped it is not the caller's business, or
// the whole message when the system gave the words. A failure on our side
// (io, internal, a stop) answers the route's fallback status with the whole
// message.
void FailFor(Response& res, const errs::Error& err, int fallback);

// A plain-text answer: the message and a line feed.
void Plain(Response& res, int status, std::string_view message);

// The success answer: the value's JSON and a line feed. The status is 200
// unless the handler set another before.
template <class T>
void WriteJSON(Response& res, const T& value) {
  res.set(http::field::content_type, "application/json");
  res.set(http::field::cache_control, "no-store");
  std::string body = jsonform::toJSON(value);
  body += '\n';
  res.body() = std::move(body);
}

// Parses the body's first 8 MiB as one JSON value, with nothing but white
// space after it; the decoder's message unchanged on failure. A body that
// is not empty must say it is JSON by its Content-Type, so that no form or
// text a foreign page may send without asking is read as a request.
errs::Result<nlohmann::json> ReadBody(const Request& req);

template <class T>
errs::Status ReadJSON(const Request& req, T& target) {
  auto j = ReadBody(req);
  if (!j) return j.error();
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    target = std::move(*j);
    return {};
  } else {
    return jsonform::fromValue(*j, target);
  }
}

// ReadJSON for a route whose body may be left out: an empty body leaves
// the target as it is, and any other is read as ReadJSON reads it.
template <class T>
errs::Status ReadOptionalJSON(const Request& req, T& target) {
  if (req.msg.body().empty()) return {};
  return ReadJSON(req, target);
}

}  // namespace tulvo::server
