// A small HTTP client and a served handler on a loopback port, for tests
// that talk to the real listener.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "internal/server/http/listener.h"

namespace tulvo::server::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;
using Reply = http::response<http::string_body>;

// Sends one request and reads the answer; Host is 127.0.0.1:port unless the
// headers name one.
inline Reply Send(std::uint16_t port, http::verb method, std::string target, Headers headers = {},
                  std::string body = {}) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket sock(io);
  sock.connect({asio::ip::make_address("127.0.0.1"), port});
  http::request<http::string_body> req{method, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (auto& [k, v] : headers) req.set(k, v);
  req.body() = std::move(body);
  if (!req.body().empty() || method == http::verb::post) req.prepare_payload();
  http::write(sock, req);
  boost::beast::flat_buffer buf;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 << 20);
  if (method == http::verb::head) parser.skip(true);
  http::read(sock, buf, parser);
  return parser.release();
}

inline std::string Field(const Reply& r, std::string_view name) {
  auto it = r.find(name);
  return it == r.end() ? std::string() : std::string(it->value());
}

// A handler served on 127.0.0.1 with a port of its own.
class Served {
 public:
  explicit Served(Handler h) {
    auto l = Listener::Listen("127.0.0.1:0", std::move(h));
    if (!l)
      ADD_FAILURE() << l.error().message();
    else
      listener_ = std::move(*l);
  }
  std::uint16_t Port() const { return listener_->Port(); }
  Reply Get(std::string target, Headers h = {}) {
    return Send(Port(), http::verb::get, std::move(target), std::move(h));
  }

 private:
  std::unique_ptr<Listener> listener_;
};

}  // namespace tulvo::server::testing
