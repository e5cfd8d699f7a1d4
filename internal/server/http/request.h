// One HTTP request on its way through the gate, the project choice and a
// route table, with what each step learned about it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/beast/http.hpp>

#include "internal/errs/error.h"

namespace tulvo::server {

namespace http = boost::beast::http;

// Who sent the request; the gate sets it and the app routes read it.
enum class callerKind { byHost = 0, byScript = 1, byThread = 2, byShell = 3 };

struct Request {
  http::request<http::string_body> msg;
  std::string path;   // decoded path; the dispatcher cuts the project prefix off
  std::string query;  // the raw query string, without "?"
  callerKind caller = callerKind::byHost;
  std::map<std::string, std::string, std::less<>> values;  // the pattern's {x} segments
  // For answers that never end (the event stream): Raw writes bytes to the
  // connection at once and is false once they can't be written; HungUp
  // tells whether the client closed its side. A handler that used Raw sets
  // Streamed, and the connection ends with the handler.
  std::function<bool(std::string_view)> Raw;
  std::function<bool()> HungUp;
  bool Streamed = false;
  // Set before the first Raw by a stream that is one long answer rather
  // than one of the many every edit wakes: its thread keeps its priority
  // and is woken at once.
  bool OneAnswer = false;
  // An answer that carries a long text kept elsewhere (an edit's timeline)
  // has it sent from there, in its body at SplicedAt, rather than copied
  // into the body.
  std::shared_ptr<const std::string> Spliced;
  std::size_t SplicedAt = 0;
  // A multipart or application/octet-stream body is not read beforehand:
  // its handler reads it as it comes, up to n bytes a call, 0 at its end
  // (an upload or raw media can be far larger than any other body). Unset
  // for every other body.
  std::function<errs::Result<std::size_t>(char* buf, std::size_t n)> ReadSome;

  // The value of a {name} segment of the matched pattern; empty when none.
  std::string_view PathValue(std::string_view name) const;
  // The first value of a query parameter, decoded; empty when absent.
  std::string Query(std::string_view name) const;
  std::string_view Header(std::string_view name) const;
};

using Response = http::response<http::string_body>;

// The most of a request body that any route takes: every body but a
// multipart or raw one is one JSON value read through the shared reader. The
// listener refuses a longer one.
inline constexpr std::uint64_t kMaxRequestBody = 8 << 20;

// A form query split at "&" and "=", '+' read as a blank and %XX decoded,
// in the order given; a bare key has an empty value.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view raw);
// The form encoding of the pairs, keys sorted (a key's values keep their
// order), a bare key written with an empty value after "=".
std::string EncodeQuery(std::vector<std::pair<std::string, std::string>> pairs);

// Splits a request target into its decoded path and raw query. False when
// the target is not an origin-form URL.
bool SplitTarget(std::string_view target, std::string& path, std::string& query);

}  // namespace tulvo::server
