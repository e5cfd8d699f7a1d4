// The HTTP listener: one thread per connection, each request handled to
// its end before the next is read from that connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/server/http/request.h"

namespace tulvo::server {

using Handler = std::function<void(Response&, Request&)>;

// The largest request body read at all; JSON bodies are cut far earlier.
inline constexpr std::uint64_t kMaxRequestBody = std::uint64_t{256} << 20;

class Listener {
 public:
  // Listens on "host:port" (port 0 picks a free one) and serves every
  // request through the handler until destroyed.
  static errs::Result<std::unique_ptr<Listener>> Listen(std::string_view addr, Handler handler);
  ~Listener();

  std::uint16_t Port() const;

  struct State;

 private:
  explicit Listener(std::shared_ptr<State> st) : st_(std::move(st)) {}
  std::shared_ptr<State> st_;
};

}  // namespace tulvo::server
