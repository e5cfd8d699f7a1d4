// Requests to outside services: one exchange over libcurl, its answer kept
// or streamed, ended by a time limit or a stop. The proxy is the
// environment's (HTTP_PROXY, HTTPS_PROXY, NO_PROXY) unless one is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::webclient {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Answer {
  int status = 0;
  std::string reason;  // the status line's reason phrase; empty when none came
  Headers headers;   // as they came, names in the server's case
  std::string body;  // empty when the body went to OnBody
  // The first header of the name, compared without case; empty when none.
  std::string Header(std::string_view name) const;
  // The status and its reason, as "503 Service Unavailable".
  std::string StatusLine() const;
};

class Pool;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // The whole exchange; zero means no limit.
  std::chrono::milliseconds limit{20000};
  // Until the answer's headers are in (connecting included); zero: none.
  std::chrono::milliseconds headersWithin{0};
  // Ends a transfer slower than lowSpeed bytes a second for lowSpeedFor.
  long lowSpeed = 0;
  std::chrono::seconds lowSpeedFor{0};
  // A proxy address; empty leaves the environment's; "none" uses none.
  std::string proxy;
  // A bundle of trusted certificates in place of the system's; empty leaves
  // the system's.
  std::string caFile;
  // Most bytes of the body kept in Answer::body; more fails the exchange.
  std::size_t keepAtMost = 8 << 20;
  // When set, each chunk of the body goes here instead (after OnHeaders);
  // false ends the exchange, which then fails with "stopped by the reader".
  std::function<bool(std::string_view)> OnBody;
  // Called once the status and headers are in, before the first chunk.
  std::function<void(const Answer&)> OnHeaders;
  std::stop_token stop;
  // The most bytes one OnBody call gets; 0 leaves libcurl's 16 KiB.
  std::size_t chunk = 0;
  // Where the connection is taken from and left after; none: a connection of
  // the exchange's own, closed at its end.
  std::shared_ptr<Pool> pool;
};

// The failure of an exchange that got no answer: why, and whether the
// stop or the time limit ended it.
struct Fault {
  std::string message;
  bool stopped = false;   // the stop token asked
  bool timedOut = false;  // limit, headersWithin or the low speed ran out
  bool tooBig = false;    // the body passed keepAtMost
  bool tls = false;       // the TLS handshake failed or the certificate was not trusted
};

// One exchange. An answer of any status is a success; only a failure to
// get one (connection, time, stop, size) is a Fault, carried in the
// error's message with its kind: cancelled for a stop, deadline for time.
errs::Result<Answer> Do(const Request& req);
// As Do, with the fault's particulars.
std::pair<std::optional<Answer>, Fault> Exchange(const Request& req);

// Connections kept open between the exchanges that share it, so a caller
// that asks one service again and again pays for no new connection (and TLS
// handshake) each time. Each kept connection waits in an idle transfer that
// serves one exchange at a time, so exchanges on many threads never share a
// connection at once. Only an exchange that ended well leaves its connection
// here: one cut off, stopped, timed out or ended by its reader is closed.
// A connection idle longer than idleFor is closed, not used again; at most
// `most` wait at once.
class Pool {
 public:
  explicit Pool(std::chrono::milliseconds idleFor = std::chrono::seconds(90), std::size_t most = 8)
      : idleFor_(idleFor), most_(most) {}
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

 private:
  using clock = std::chrono::steady_clock;
  struct idle {
    void* transfer;  // a CURL handle
    clock::time_point since;
  };
  friend std::pair<std::optional<Answer>, Fault> Exchange(const Request& req);
  // An idle transfer with its connection, or a fresh one.
  void* take();
  // Keeps a transfer that ended well, its connection open.
  void give(void* transfer);

  const std::chrono::milliseconds idleFor_;
  const std::size_t most_;
  std::mutex mu_;
  std::vector<idle> idle_;  // the most recently used last
};

// The text with every byte but letters, digits and "-._~" escaped as %XX:
// safe as one path segment, a query value or a form value.
std::string Escape(std::string_view text);

}  // namespace tulvo::webclient
