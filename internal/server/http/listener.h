// The HTTP listener: one thread per connection, each request handled to
// its end before the next is read from that connection. A request's head
// is admitted before its body is read; reads have deadlines and the open
// connections a cap, so no client can hold the service's threads: at the
// cap a new connection takes the place of the one idle longest, and when
// every place is serving a request it is answered 503 at once.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/server/http/request.h"

namespace tulvo::server {

using Handler = std::function<void(Response&, Request&)>;

// What the listener serves. Admit sees a request's head before any of its
// body is read: it answers the request itself and returns false, or lets
// it on to Serve with its body. Without Admit every request goes on.
struct Service {
  std::function<bool(Response&, Request&)> Admit;
  Handler Serve;

  Service() = default;
  Service(std::function<bool(Response&, Request&)> admit, Handler serve)
      : Admit(std::move(admit)), Serve(std::move(serve)) {}
  template <class F>
  requires std::invocable<F&, Response&, Request&> &&
      (!std::same_as<std::decay_t<F>, Service>)Service(F serve)
      : Serve(std::move(serve)) {}
};

// The most of a request's line and header fields together.
inline constexpr std::size_t kMaxRequestHead = 16 << 10;
// Connections open at once, idle or not, besides the event streams; past
// it a new connection closes the one idle longest, or is answered 503 at
// once when none is idle.
inline constexpr int kMaxConnections = 64;
// Event streams open at once, counted apart from the requests so that many
// open pages never crowd the requests out.
inline constexpr int kMaxStreams = 128;

// How long a new connection may wait before its first byte: a client that
// opens a connection means to use it at once.
inline constexpr std::chrono::milliseconds kFirstByteTimeout = std::chrono::seconds(5);
// How long a kept-alive connection may wait for its next request.
inline constexpr std::chrono::milliseconds kIdleTimeout = std::chrono::seconds(60);
// How long a request's head may take once its first byte came.
inline constexpr std::chrono::milliseconds kHeadTimeout = std::chrono::seconds(10);
// How long a request's whole body may take.
inline constexpr std::chrono::milliseconds kBodyTimeout = std::chrono::seconds(60);
// How long one write may wait for the peer to take bytes.
inline constexpr std::chrono::milliseconds kWriteTimeout = std::chrono::seconds(30);
// How long a connection refused before its body waits, not reading, for
// the peer to hang up before it closes, so the peer gets to read the
// answer before the close resets the connection.
inline constexpr std::chrono::milliseconds kLingerTime = std::chrono::seconds(1);

// The listener's bounds; tests make them small.
struct Limits {
  std::uint64_t Body = kMaxRequestBody;
  std::size_t Head = kMaxRequestHead;
  int Connections = kMaxConnections;
  int Streams = kMaxStreams;
  std::chrono::milliseconds FirstByte = kFirstByteTimeout;
  std::chrono::milliseconds Idle = kIdleTimeout;
  std::chrono::milliseconds HeadTime = kHeadTimeout;
  std::chrono::milliseconds BodyTime = kBodyTimeout;
  std::chrono::milliseconds WriteTime = kWriteTimeout;
  std::chrono::milliseconds Linger = kLingerTime;
};

class Listener {
 public:
  // Listens on "host:port" (port 0 picks a free one) and serves every
  // request through the service until destroyed.
  static errs::Result<std::unique_ptr<Listener>> Listen(std::string_view addr, Service service,
                                                        Limits limits = {});
  ~Listener();

  std::uint16_t Port() const;

  struct State;

 private:
  explicit Listener(std::shared_ptr<State> st) : st_(std::move(st)) {}
  std::shared_ptr<State> st_;
};

}  // namespace tulvo::server
