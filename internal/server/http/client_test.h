// A small HTTP client and a served handler on a loopback port, for tests
// that talk to the real listener.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
  // A name given twice is sent twice.
  std::vector<std::string> given;
  for (auto& [k, v] : headers) {
    if (std::find(given.begin(), given.end(), k) == given.end())
      req.set(k, v);
    else
      req.insert(k, v);
    given.push_back(k);
  }
  req.body() = std::move(body);
  // A body is JSON, as the page sends it, unless the headers say otherwise.
  if (!req.body().empty() && req.find(http::field::content_type) == req.end())
    req.set(http::field::content_type, "application/json");
  if (!req.body().empty() || method == http::verb::post) req.prepare_payload();
  // A body refused on its head is cut off as it goes: the answer is there all the same.
  boost::system::error_code cut;
  http::write(sock, req, cut);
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

// A connection that writes raw bytes and reads with a deadline, for
// framing no well-behaved client sends.
class RawConn {
 public:
  explicit RawConn(std::uint16_t port) {
    namespace asio = boost::asio;
    asio::ip::tcp::socket sock(io_);
    sock.connect({asio::ip::make_address("127.0.0.1"), port});
    fd_ = sock.release();
  }
  ~RawConn() { ::close(fd_); }
  RawConn(const RawConn&) = delete;
  RawConn& operator=(const RawConn&) = delete;

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(std::size_t(n));
    }
  }
  // What arrives until the text holds `until` (empty: until the peer
  // closes) or the time is up.
  std::string Read(std::string_view until = {},
                   std::chrono::milliseconds within = std::chrono::seconds(10)) {
    auto by = std::chrono::steady_clock::now() + within;
    for (;;) {
      if (!until.empty() && got_.find(until) != got_.npos) break;
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(by - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
      char chunk[4096];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got_.append(chunk, std::size_t(n));
    }
    return got_;
  }
  // Whether the peer closed its side by the last Read.
  bool Closed() const { return closed_; }
  int Fd() const { return fd_; }

 private:
  boost::asio::io_context io_;
  int fd_ = -1;
  std::string got_;
  bool closed_ = false;
};

// The status of a raw answer, 0 when there is none.
inline int StatusOf(std::string_view reply) {
  if (!reply.starts_with("HTTP/1.1 ") || reply.size() < 12) return 0;
  return std::stoi(std::string(reply.substr(9, 3)));
}

// A service that passes every request on to one made later, once the
// port it is served on is known.
inline Service ForwardTo(const Service& later) {
  return Service([&later](Response& res, Request& req) { return later.Admit(res, req); },
                 [&later](Response& res, Request& req) { later.Serve(res, req); });
}

// A service served on 127.0.0.1 with a port of its own.
class Served {
 public:
  explicit Served(Service s, Limits limits = {}) {
    auto l = Listener::Listen("127.0.0.1:0", std::move(s), limits);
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
