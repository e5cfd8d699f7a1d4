#include "internal/server/http/listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "internal/server/http/reply.h"

namespace tulvo::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct Listener::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  Handler handler;
  std::thread acceptThread;

  std::mutex mu;
  std::condition_variable idle;
  std::set<int> conns;  // the sockets being served
  bool closing = false;
};

namespace {

void answer(tcp::socket& sock, Request& req, Response& res, boost::system::error_code& ec) {
  res.prepare_payload();
  if (req.msg.method() == http::verb::head) {
    http::response_serializer<http::string_body> sr(res);
    http::write_header(sock, sr, ec);
    return;
  }
  http::write(sock, res, ec);
}

void serve(Listener::State& st, tcp::socket& sock) {
  boost::beast::flat_buffer buf;
  for (;;) {
    boost::system::error_code ec;
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxRequestBody);
    http::read(sock, buf, parser, ec);
    if (ec == http::error::body_limit) {
      Response res{http::status::payload_too_large, 11};
      Request none;
      Plain(res, 413, "request body too large");
      res.keep_alive(false);
      answer(sock, none, res, ec);
      break;
    }
    if (ec) break;
    Request req;
    req.msg = parser.release();
    req.Raw = [&sock](std::string_view bytes) {
      boost::system::error_code wec;
      asio::write(sock, asio::buffer(bytes.data(), bytes.size()), wec);
      return !wec;
    };
    req.HungUp = [&sock] {
      pollfd p{sock.native_handle(), POLLIN | POLLRDHUP, 0};
      return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    };
    Response res{http::status::ok, req.msg.version()};
    res.keep_alive(req.msg.keep_alive());
    if (!SplitTarget(req.msg.target(), req.path, req.query)) {
      Plain(res, 400, "400 bad request");
      res.keep_alive(false);
    } else {
      try {
        st.handler(res, req);
      } catch (const std::exception&) {
        // One failed handler must not end the process.
        res = Response{http::status::ok, req.msg.version()};
        res.keep_alive(false);
        Fail(res, 500, "something went wrong in the editor");
      }
    }
    if (req.Streamed) break;
    answer(sock, req, res, ec);
    if (ec || !res.keep_alive()) break;
  }
  boost::system::error_code ignored;
  sock.shutdown(tcp::socket::shutdown_send, ignored);
}

// Serves one accepted socket on a thread of its own, with its own I/O
// context, so nothing it owns outlives what it needs.
void connection(std::shared_ptr<Listener::State> st, tcp protocol, int fd) {
  asio::io_context io;
  tcp::socket sock(io);
  boost::system::error_code ec;
  sock.assign(protocol, fd, ec);
  // Answers and stream events are written whole; waiting to fill a packet
  // only delays them behind the peer's delayed acknowledgement.
  if (!ec) sock.set_option(tcp::no_delay(true), ec);
  if (!ec) serve(*st, sock);
  std::lock_guard lock(st->mu);
  // Closed under the lock, so Close never shuts down a number that a new
  // socket reuses.
  if (ec) ::close(fd);
  sock.close(ec);
  st->conns.erase(fd);
  st->idle.notify_all();
}

void acceptLoop(std::shared_ptr<Listener::State> st) {
  tcp protocol = st->acceptor.local_endpoint().protocol();
  for (;;) {
    int fd = ::accept4(st->acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    {
      std::lock_guard lock(st->mu);
      if (st->closing) {
        if (fd >= 0) ::close(fd);
        return;
      }
      if (fd >= 0) {
        st->conns.insert(fd);
        std::thread(connection, st, protocol, fd).detach();
        continue;
      }
    }
    // Out of descriptors or the like: wait a moment instead of spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool splitAddr(std::string_view addr, std::string& host, std::string& port) {
  auto colon = addr.rfind(':');
  if (colon == addr.npos) return false;
  host = std::string(addr.substr(0, colon));
  port = std::string(addr.substr(colon + 1));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "0.0.0.0";
  return !port.empty();
}

}  // namespace

errs::Result<std::unique_ptr<Listener>> Listener::Listen(std::string_view addr, Handler handler) {
  std::string host, port;
  if (!splitAddr(addr, host, port))
    return errs::Error("listen " + std::string(addr) + ": not host:port");
  auto st = std::make_shared<State>();
  st->handler = std::move(handler);
  boost::system::error_code ec;
  tcp::resolver resolver(st->io);
  auto found =
      resolver.resolve(host, port, tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) return errs::Error("listen " + std::string(addr) + ": " + ec.message());
  tcp::endpoint ep = found.begin()->endpoint();
  st->acceptor.open(ep.protocol(), ec);
  if (!ec) st->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) st->acceptor.bind(ep, ec);
  if (!ec) st->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return errs::Error("listen " + std::string(addr) + ": " + ec.message());
  st->acceptThread = std::thread(acceptLoop, st);
  return std::unique_ptr<Listener>(new Listener(st));
}

std::uint16_t Listener::Port() const { return st_->acceptor.local_endpoint().port(); }

Listener::~Listener() {
  {
    std::lock_guard lock(st_->mu);
    st_->closing = true;
    // Wakes the blocked accept and every blocked read.
    ::shutdown(st_->acceptor.native_handle(), SHUT_RDWR);
    for (int fd : st_->conns) ::shutdown(fd, SHUT_RDWR);
  }
  st_->acceptThread.join();
  std::unique_lock lock(st_->mu);
  st_->idle.wait(lock, [&] { return st_->conns.empty(); });
}

}  // namespace tulvo::server
