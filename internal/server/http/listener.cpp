#include "internal/server/http/listener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>

#include "internal/server/http/reply.h"

namespace tulvo::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using steady = std::chrono::steady_clock;
using error_code = boost::system::error_code;

struct Listener::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  Service service;
  Limits limits;
  std::thread acceptThread;

  // One socket being served, as the cap sees it.
  struct Conn {
    steady::time_point idleSince;  // when it began to wait for its next request
    bool idle = true;              // no request of it is being answered
    bool closing = false;          // answered for the last time, nothing more is read
    bool evicted = false;          // closed for a newcomer, which has its place
  };

  std::mutex mu;
  std::condition_variable changed;  // a connection ended or became a stream
  std::map<int, Conn> conns;        // the sockets being served
  int requests = 0;                 // of them, those that are not event streams nor evicted
  int streams = 0;
  bool closing = false;

  // Threads whose connection ended wait a while as spares for the next
  // accepted socket: a thread's start would cost each new connection tens
  // of microseconds before its first byte is read.
  std::condition_variable handed;  // a socket was handed over, or closing
  std::deque<int> waiting;         // accepted and handed to the spares
  int spares = 0;                  // threads waiting for one
};

namespace {

// Waits until the socket is ready for the events or has failed; false
// once the deadline passed.
bool waitFor(int fd, short events, steady::time_point by) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(by - steady::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, int(std::min<long long>(left, INT_MAX)));
    // Ready, hung up or failed: the read or write that follows tells which.
    if (n > 0 || (n < 0 && errno != EINTR)) return true;
  }
}

template <class Buffers>
asio::mutable_buffer firstOf(const Buffers& bufs) {
  for (auto it = asio::buffer_sequence_begin(bufs); it != asio::buffer_sequence_end(bufs); ++it)
    if (asio::mutable_buffer b = *it; b.size() > 0) return b;
  return {};
}

// A connected socket, read by a deadline and written with a time-out for
// each write, as a synchronous stream for Beast. A read that passes the
// deadline fails with beast::error::timeout.
class TimedSocket {
 public:
  TimedSocket(int fd, std::chrono::milliseconds writeTime) : fd_(fd), writeTime_(writeTime) {}

  int Fd() const { return fd_; }
  steady::time_point ReadBy;

  template <class Buffers>
  std::size_t read_some(const Buffers& bufs, error_code& ec) {
    ec = {};
    asio::mutable_buffer b = firstOf(bufs);
    if (b.size() == 0) return 0;
    for (;;) {
      if (!waitFor(fd_, POLLIN, ReadBy)) {
        ec = beast::error::timeout;
        return 0;
      }
      ssize_t n = ::recv(fd_, b.data(), b.size(), MSG_DONTWAIT);
      if (n > 0) return std::size_t(n);
      if (n == 0) {
        ec = asio::error::eof;
        return 0;
      }
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        ec.assign(errno, boost::system::system_category());
        return 0;
      }
    }
  }

  template <class Buffers>
  std::size_t write_some(const Buffers& bufs, error_code& ec) {
    ec = {};
    // The head's pieces go out in one packet.
    iovec parts[16];
    msghdr m{};
    m.msg_iov = parts;
    for (auto it = asio::buffer_sequence_begin(bufs);
         it != asio::buffer_sequence_end(bufs) && m.msg_iovlen < std::size(parts); ++it) {
      asio::const_buffer b = *it;
      if (b.size() > 0) parts[m.msg_iovlen++] = {const_cast<void*>(b.data()), b.size()};
    }
    if (m.msg_iovlen == 0) return 0;
    // Written at once while the socket has room; the wait, with its time,
    // only once it has none.
    for (bool wait = false;; wait = true) {
      if (wait && !waitFor(fd_, POLLOUT, steady::now() + writeTime_)) {
        ec = beast::error::timeout;
        return 0;
      }
      ssize_t n = ::sendmsg(fd_, &m, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n >= 0) return std::size_t(n);
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        ec.assign(errno, boost::system::system_category());
        return 0;
      }
    }
  }

  template <class Buffers>
  std::size_t read_some(const Buffers& bufs) {
    error_code ec;
    std::size_t n = read_some(bufs, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  template <class Buffers>
  std::size_t write_some(const Buffers& bufs) {
    error_code ec;
    std::size_t n = write_some(bufs, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  bool WriteAll(std::string_view bytes) {
    error_code ec;
    while (!bytes.empty() && !ec) bytes.remove_prefix(write_some(asio::buffer(bytes), ec));
    return !ec;
  }

 private:
  int fd_;
  std::chrono::milliseconds writeTime_;
};

// Writes the answer, with the text its request has spliced into it when
// given one.
void answer(TimedSocket& sock, http::verb method, Response& res, const Request* req = nullptr) {
  res.prepare_payload();
  error_code ec;
  if (req && req->Spliced) {
    const std::string_view body = res.body(), spliced = *req->Spliced;
    const std::size_t at = std::min(req->SplicedAt, body.size());
    res.content_length(body.size() + spliced.size());
    std::ostringstream head;
    head << res.base();
    const std::string h = std::move(head).str();
    if (method == http::verb::head) {
      asio::write(sock, asio::buffer(h), ec);
      return;
    }
    const std::array parts{asio::buffer(h), asio::buffer(body.substr(0, at)), asio::buffer(spliced),
                           asio::buffer(body.substr(at))};
    asio::write(sock, parts, ec);
    return;
  }
  if (method == http::verb::head) {
    http::response_serializer<http::string_body> sr(res);
    http::write_header(sock, sr, ec);
    return;
  }
  http::write(sock, res, ec);
}

// A body read into a string that grows as the bytes come, where Beast's
// string body takes the declared length at once: a connection that
// declares a large body and sends it slowly holds only what came.
struct GrowingBody {
  using value_type = std::string;
  using writer = http::string_body::writer;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>&, error_code& ec) { ec = {}; }

    template <class Buffers>
    std::size_t put(const Buffers& bufs, error_code& ec) {
      ec = {};
      std::size_t n = 0;
      for (auto it = asio::buffer_sequence_begin(bufs); it != asio::buffer_sequence_end(bufs);
           ++it) {
        asio::const_buffer b = *it;
        body_.append(static_cast<const char*>(b.data()), b.size());
        n += b.size();
      }
      return n;
    }

    void finish(error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

// An answer of the listener's own to a request it won't read on; the
// connection closes after it.
void refuse(TimedSocket& sock, int status, std::string_view text) {
  Response res{http::status(status), 11};
  Plain(res, status, text);
  res.keep_alive(false);
  answer(sock, http::verb::unknown, res);
}

// Marks the connection as waiting for a request, or as closing after its
// last answer, either of which the cap may close for a newcomer.
void setIdle(Listener::State& st, int fd, bool closing = false) {
  std::lock_guard lock(st.mu);
  auto& c = st.conns.at(fd);
  c.idle = true;
  c.closing = closing;
  c.idleSince = steady::now();
}

// Marks the connection as answering a request; false when the cap closed
// it meanwhile.
bool setBusy(Listener::State& st, int fd) {
  std::lock_guard lock(st.mu);
  auto& c = st.conns.at(fd);
  c.idle = false;
  return !c.evicted;
}

// Ends our side and waits a while for the peer to hang up, reading
// nothing of what it still sends: a refused body is never taken in, and a
// peer that keeps sending is cut off when the time is up. Its answer
// written, the connection is idle meanwhile.
void linger(Listener::State& st, TimedSocket& sock) {
  ::shutdown(sock.Fd(), SHUT_WR);
  setIdle(st, sock.Fd(), /*closing=*/true);
  waitFor(sock.Fd(), POLLRDHUP, steady::now() + st.limits.Linger);
}

// The answer to a failed read of a request: nothing when the peer left or
// the connection broke, else why the request can't be read.
void refuseUnread(Listener::State& st, TimedSocket& sock, const error_code& ec) {
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return;
  if (ec == beast::error::timeout)
    refuse(sock, 408, "the request took too long to arrive");
  else if (ec == http::error::header_limit)
    refuse(sock, 431, "the request's header fields are too large");
  else if (ec == http::error::body_limit)
    refuse(sock, 413, "request body too large");
  else if (ec.category() == http::make_error_code(http::error::bad_method).category())
    refuse(sock, 400, "the request is malformed");
  else
    return;
  linger(st, sock);
}

// The kernel's sched_attr up to its runtime, which for a normal thread is
// the slice it asks for; glibc has no call for it.
struct schedAttr {
  std::uint32_t size = sizeof(schedAttr);
  std::uint32_t policy = SCHED_OTHER;
  std::uint64_t flags = 0;
  std::int32_t nice = 0;
  std::uint32_t priority = 0;
  std::uint64_t runtime = 0, deadline = 0, period = 0;
};

// This thread's normal scheduling with its nice kept, asking for a slice of
// slice ns, or the kernel's own for 0.
void scheduleNormally(std::uint64_t slice) {
  if (schedAttr a; ::syscall(SYS_sched_getattr, 0, &a, sizeof a, 0) == 0) {
    a = schedAttr{.nice = a.nice, .runtime = slice};
    if (::syscall(SYS_sched_setattr, 0, &a, 0) == 0) return;
  }
  // Where the calls are refused, the normal policy at least.
  sched_param none{};
  (void)::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &none);
}

// One long answer's thread, and the threads it starts, ask for the
// kernel's shortest slice: threads that wake each other for every piece of
// the answer would otherwise, under load, each wait out a running thread's
// slice of some milliseconds at a wake-up, stalling the whole answer. Their
// share of the processors stays the same.
constexpr std::uint64_t kOneAnswerSlice = 100'000;

// Moves a connection from the requests to the streams; false when the
// streams are at their cap. A stream's thread then runs as a batch thread,
// unless it is one answer: every edit wakes every open stream at once, and
// woken streams that preempted the thread landing the edit would hold its
// answer (and the edits queued behind it) until they had all written.
bool becomeStream(Listener::State& st, bool oneAnswer) {
  {
    std::lock_guard lock(st.mu);
    if (st.streams >= st.limits.Streams) return false;
    --st.requests;
    ++st.streams;
    st.changed.notify_all();
  }
  if (oneAnswer) {
    scheduleNormally(kOneAnswerSlice);
    return true;
  }
  sched_param none{};
  (void)::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &none);
  return true;
}

// Serves the requests of one connection; true when it ended as an event
// stream.
bool serve(Listener::State& st, TimedSocket& sock) {
  const Limits& lim = st.limits;
  beast::flat_buffer buf;
  bool stream = false;
  for (bool first = true;; first = false) {
    // A new connection waits for its first byte at most FirstByte, a
    // kept-alive one for its next request at most Idle, and then the head
    // must come whole within HeadTime. Until the head came the connection
    // counts as idle, holding no buffer.
    if (buf.size() == 0) {
      buf.shrink_to_fit();
      if (!first) setIdle(st, sock.Fd());
      if (!waitFor(sock.Fd(), POLLIN, steady::now() + (first ? lim.FirstByte : lim.Idle))) break;
    }
    sock.ReadBy = steady::now() + lim.HeadTime;
    http::request_parser<GrowingBody> parser;
    parser.header_limit(std::uint32_t(std::min<std::size_t>(lim.Head, UINT32_MAX)));
    // The declared length is judged after the head is admitted.
    parser.body_limit(boost::none);
    error_code ec;
    http::read_header(sock, buf, parser, ec);
    if (ec) {
      refuseUnread(st, sock, ec);
      break;
    }
    if (!setBusy(st, sock.Fd())) break;

    Request req;
    req.msg.base() = parser.get().base();
    http::verb method = req.msg.method();
    Response res{http::status::ok, req.msg.version()};
    res.keep_alive(req.msg.keep_alive());
    bool refused = false;
    req.Raw = [&](std::string_view bytes) {
      if (refused) return false;
      if (!stream && !(stream = becomeStream(st, req.OneAnswer))) {
        refused = true;
        refuse(sock, 503, "too many event streams are open");
        return false;
      }
      return sock.WriteAll(bytes);
    };
    req.HungUp = [&sock] {
      pollfd p{sock.Fd(), POLLIN | POLLRDHUP, 0};
      return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    };

    bool unread = !parser.is_done();
    try {
      if (!SplitTarget(req.msg.target(), req.path, req.query)) {
        Plain(res, 400, "400 bad request");
        res.keep_alive(false);
      } else if (!st.service.Admit || st.service.Admit(res, req)) {
        if (unread && (req.Header("Content-Type").starts_with("multipart/") ||
                       req.Header("Content-Type") == "application/octet-stream")) {
          // The handler reads the body as it comes: an upload's parts have
          // caps of their own, and raw bytes go to a file, not to memory.
          http::request_parser<http::buffer_body> body(std::move(parser));
          body.body_limit(boost::none);
          if (beast::iequals(req.Header("Expect"), "100-continue"))
            sock.WriteAll("HTTP/1.1 100 Continue\r\n\r\n");
          error_code broke;
          req.ReadSome = [&](char* out, std::size_t n) -> errs::Result<std::size_t> {
            std::size_t got = 0;
            while (got == 0 && n > 0 && !body.is_done() && !broke) {
              body.get().body().data = out;
              body.get().body().size = n;
              body.get().body().more = true;
              // Each piece has the body's time, so a steady upload goes on.
              sock.ReadBy = steady::now() + lim.BodyTime;
              http::read(sock, buf, body, broke);
              if (broke == http::error::need_buffer) broke = {};
              got = n - body.get().body().size;
            }
            if (got == 0 && broke)
              return errs::Error(errs::Kind::io,
                                 "the request's body broke off: " + broke.message());
            return got;
          };
          st.service.Serve(res, req);
          req.ReadSome = nullptr;
          unread = !body.is_done();
        } else if (auto n = parser.content_length(); n && *n > lim.Body) {
          Plain(res, 413, "request body too large");
        } else {
          parser.body_limit(lim.Body);
          // A client that asked waits for this before it sends the body.
          if (unread && beast::iequals(req.Header("Expect"), "100-continue"))
            sock.WriteAll("HTTP/1.1 100 Continue\r\n\r\n");
          sock.ReadBy = steady::now() + lim.BodyTime;
          http::read(sock, buf, parser, ec);
          if (ec) {
            refuseUnread(st, sock, ec);
            break;
          }
          unread = false;
          req.msg.body() = std::move(parser.get().body());
          st.service.Serve(res, req);
        }
      }
    } catch (const std::exception&) {
      // One failed handler must not end the process.
      res = Response{http::status::ok, req.msg.version()};
      req.Spliced.reset();
      Fail(res, 500, "something went wrong in the editor");
      res.keep_alive(false);
    }
    if (req.Streamed || stream || refused) break;
    // A body left unread can't be told from the next request.
    if (unread) res.keep_alive(false);
    answer(sock, method, res, &req);
    if (unread) linger(st, sock);
    if (!res.keep_alive()) break;
  }
  ::shutdown(sock.Fd(), SHUT_WR);
  return stream;
}

// How long a thread waits as a spare before it ends.
constexpr auto kSpareTime = std::chrono::seconds(10);

// Serves one accepted socket; true when it ended as an event stream.
bool connection(const std::shared_ptr<Listener::State>& st, int fd) {
  // Answers and stream events are written whole; waiting to fill a packet
  // only delays them behind the peer's delayed acknowledgement.
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  TimedSocket sock(fd, st->limits.WriteTime);
  bool stream = serve(*st, sock);
  std::lock_guard lock(st->mu);
  // Closed under the lock, so the destructor never shuts down a number
  // that a new socket reuses.
  ::close(fd);
  auto it = st->conns.find(fd);
  if (!it->second.evicted) --(stream ? st->streams : st->requests);
  st->conns.erase(it);
  st->changed.notify_all();
  return stream;
}

// Serves the accepted socket, then those handed to it while it waits as a
// spare.
void worker(std::shared_ptr<Listener::State> st, int fd) {
  for (;;) {
    // The next connection starts at the normal priority and slice.
    if (connection(st, fd)) scheduleNormally(0);
    std::unique_lock lock(st->mu);
    ++st->spares;
    // Closing, a socket handed over is still served: the destructor waits
    // for every connection to end.
    st->handed.wait_for(lock, kSpareTime, [&] { return !st->waiting.empty() || st->closing; });
    --st->spares;
    if (st->waiting.empty()) return;
    fd = st->waiting.front();
    st->waiting.pop_front();
  }
}

// Under the lock: closes the connection idle longest, giving its place to
// a newcomer; false when every connection is answering a request. One
// whose next request is arriving is not idle; one closing may have bytes
// waiting that it will never read.
bool evictIdle(Listener::State& st) {
  auto oldest = st.conns.end();
  for (auto it = st.conns.begin(); it != st.conns.end(); ++it) {
    const auto& c = it->second;
    if (!c.idle || c.evicted) continue;
    char byte;
    if (!c.closing && ::recv(it->first, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) continue;
    if (oldest == st.conns.end() || c.idleSince < oldest->second.idleSince) oldest = it;
  }
  if (oldest == st.conns.end()) return false;
  oldest->second.evicted = true;
  --st.requests;
  ::shutdown(oldest->first, SHUT_RDWR);
  return true;
}

// The answer to a connection past the cap while every place answers a
// request, written on the accepting thread: a new socket's buffer is
// empty, so the write never waits.
void refuseBusy(int fd) {
  TimedSocket sock(fd, std::chrono::milliseconds(100));
  refuse(sock, 503, "too many requests are being answered at once: try again in a moment");
  ::shutdown(fd, SHUT_WR);
}

void acceptLoop(std::shared_ptr<Listener::State> st) {
  for (;;) {
    int fd = ::accept4(st->acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    std::unique_lock lock(st->mu);
    if (st->closing) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) {
      lock.unlock();
      // Out of descriptors or the like: wait a moment instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (st->requests >= st->limits.Connections && !evictIdle(*st)) {
      lock.unlock();
      refuseBusy(fd);
      ::close(fd);
      continue;
    }
    st->conns[fd] = Listener::State::Conn{.idleSince = steady::now()};
    ++st->requests;
    if (st->spares > int(st->waiting.size())) {
      st->waiting.push_back(fd);
      st->handed.notify_one();
    } else {
      std::thread(worker, st, fd).detach();
    }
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

errs::Result<std::unique_ptr<Listener>> Listener::Listen(std::string_view addr, Service service,
                                                         Limits limits) {
  std::string host, port;
  if (!splitAddr(addr, host, port))
    return errs::Error("listen " + std::string(addr) + ": not host:port");
  auto st = std::make_shared<State>();
  st->service = std::move(service);
  st->limits = limits;
  error_code ec;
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
    st_->changed.notify_all();
    st_->handed.notify_all();
    // Wakes the blocked accept and every blocked read.
    ::shutdown(st_->acceptor.native_handle(), SHUT_RDWR);
    for (const auto& [fd, c] : st_->conns) ::shutdown(fd, SHUT_RDWR);
  }
  st_->acceptThread.join();
  std::unique_lock lock(st_->mu);
  st_->changed.wait(lock, [&] { return st_->conns.empty(); });
}

}  // namespace tulvo::server
