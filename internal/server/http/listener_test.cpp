/*
 * Runs a live listener and checks what a client sees on the socket: the status, the body and
 * whether the connection ends. Well-formed exchanges go through srv.Get or testing::Send; RawConn
 * serves where a test needs half a request, bad framing or a connection held open. Handlers run on
 * the listener's threads while the test body goes on, so what the two share is an atomic or a
 * Pulse. Many tests tell one limit from another by time alone, so the durations in Limits and
 * those in the reads and sleeps must be changed together.
 */
#include "internal/server/http/listener.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/server/http/client_test.h"
#include "internal/server/http/pulse.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {
namespace {

namespace asio = boost::asio;

TEST(Listener, AFailingHandlerAnswers500AndTheServiceGoesOn) {
  testing::Served srv([](Response& res, Request& req) {
    // Thrown out of the handler on the listener's own thread, so an exception let through there
    // would end the whole test process.
    if (req.path == "/boom") throw std::runtime_error("boom");
    res.body() = req.path + "?" + req.query;
  });
  auto r = srv.Get("/boom");
  EXPECT_EQ(r.result_int(), 500);
  // The client gets a fixed text; the exception's own "boom" must not show up in it.
  EXPECT_EQ(r.body(), "{\"error\":\"something went wrong in the editor\"}\n");
  // The path arrives decoded, "/a%20b" as "/a b", while the query stays as sent: "x=%41" and not
  // "x=A".
  EXPECT_EQ(srv.Get("/a%20b?x=%41").body(), "/a b?x=%41");
}

TEST(Listener, ServesManyRequestsOnOneConnectionAndClosesWithItOpen) {
  // Held directly rather than through testing::Served, because the test destroys the listener
  // itself while its client is still connected.
  auto l =
      Listener::Listen("127.0.0.1:0", [](Response& res, Request& req) { res.body() = req.path; });
  ASSERT_TRUE(l);
  asio::io_context io;
  asio::ip::tcp::socket sock(io);
  sock.connect({asio::ip::make_address("127.0.0.1"), (*l)->Port()});
  // One buffer for every read on this socket: a read may take in bytes past the end of its message
  // and leaves them here for the next.
  boost::beast::flat_buffer buf;
  for (const char* path : {"/one", "/two"}) {
    // Version 11 is HTTP/1.1, where a connection stays open by default; that lets "/two" follow
    // "/one" on the same socket.
    http::request<http::string_body> req{http::verb::get, path, 11};
    req.set(http::field::host, "localhost");
    http::write(sock, req);
    http::response<http::string_body> res;
    http::read(sock, buf, res);
    EXPECT_EQ(res.body(), path);
  }
  // Resets the unique_ptr inside the result, which runs the listener's destructor here.
  l->reset();  // must not wait for the client to hang up
  http::response<http::string_body> res;
  boost::system::error_code ec;
  // The overload with an error code, since a failed read is the expected outcome and must not
  // throw.
  http::read(sock, buf, res, ec);
  EXPECT_TRUE(ec) << "the connection was closed";
}

TEST(Listener, AWaitingRequestHoldsUpNoOther) {
  Pulse p;
  // Taken before the server exists, so no request can beat before there is something to wait on.
  auto go = p.Next();
  testing::Served srv([&](Response& res, Request& req) {
    if (req.path == "/go") return p.Beat();
    // The bound turns a listener that serves one request at a time into a failure, not a hang:
    // "/go" would wait behind "/wait", which then answers "timed out".
    Until(go, std::chrono::seconds(20));
    res.body() = go->Fired() ? "fired" : "timed out";
  });
  std::thread waiter([&] { EXPECT_EQ(srv.Get("/wait").body(), "fired"); });
  // Gives "/wait" time to get into its handler, so that "/go" arrives while another request is
  // being held.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(srv.Get("/go").result_int(), 200);
  // Must come before the end of the scope, as the thread uses srv by reference.
  waiter.join();
}

using testing::RawConn;
using testing::StatusOf;

// The body of a raw answer.
std::string bodyOf(const std::string& reply) {
  // The first blank line ends the head, and 4 is the length of "\r\n\r\n". A reply that never got
  // that far gives an empty body. Chunked framing is not undone.
  auto end = reply.find("\r\n\r\n");
  return end == reply.npos ? std::string() : reply.substr(end + 4);
}

TEST(Listener, AnswersMalformedFramingInsteadOfClosingSilently) {
  std::atomic<int> served = 0;
  testing::Served srv([&](Response&, Request&) { ++served; });
  // Ends without the blank line, so each case can add its own header fields before closing the
  // head.
  const std::string head = "POST / HTTP/1.1\r\nHost: localhost\r\n";
  struct Case {
    std::string what, request;
    int status;
    std::string body;
  };
  // The padding alone is 16 << 10 = 16384 bytes, all that kMaxRequestHead allows, so the request
  // line and the other fields push the head over. The remaining cases are short and fail on their
  // framing.
  for (const Case& c : std::vector<Case>{
           {"a header over 16 KiB",
            "GET / HTTP/1.1\r\nHost: localhost\r\nX-Pad: " + std::string(16 << 10, 'a') +
                "\r\n\r\n",
            431, "the request's header fields are too large\n"},
           {"a length and chunked",
            head + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
            400, "the request is malformed\n"},
           {"chunked and a length",
            head + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n", 400,
            "the request is malformed\n"},
           {"a length of -1", head + "Content-Length: -1\r\n\r\n", 400,
            "the request is malformed\n"},
           {"a length that is no number", head + "Content-Length: 3x\r\n\r\nabc", 400,
            "the request is malformed\n"},
           {"two lengths", head + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400,
            "the request is malformed\n"},
           {"no request line", "\x01\x02\r\n\r\n", 400, "the request is malformed\n"},
       }) {
    // A new connection for each case, since every one of these answers ends its connection.
    RawConn conn(srv.Port());
    conn.Write(c.request);
    std::string reply = conn.Read();
    EXPECT_EQ(StatusOf(reply), c.status) << c.what;
    EXPECT_EQ(bodyOf(reply), c.body) << c.what;
    EXPECT_TRUE(conn.Closed()) << c.what;
  }
  // Each refusal was the listener's own: none of the requests reached the handler.
  EXPECT_EQ(served, 0);
}

TEST(Listener, AdmitsTheHeadBeforeAnyOfTheBodyIsRead) {
  std::atomic<int> served = 0;
  testing::Served srv(Service(
                          [](Response& res, Request& req) {
                            // True passes the request on without touching the answer; only "/no"
                            // is answered here, and false then keeps it from Serve.
                            if (req.path != "/no") return true;
                            Plain(res, 401, "no");
                            return false;
                          },
                          [&](Response& res, Request& req) {
                            ++served;
                            res.body() = std::to_string(req.msg.body().size());
                          }),
                      Limits{.Body = 1024});
  struct Case {
    std::string what, request;
    int status;
  };
  // Only heads are sent: an answer that came shows the body wasn't waited for.
  for (const Case& c : std::vector<Case>{
           {"refused by the head",
            "POST /no HTTP/1.1\r\nHost: localhost\r\nContent-Length: 262144000\r\n\r\n", 401},
           {"a declared length over the limit",
            "POST /ok HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1025\r\n\r\n", 413},
           {"chunks over the limit",
            "POST /ok HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n400\r\n" +
                std::string(1024, 'a') + "\r\n1\r\na\r\n",
            413},
       }) {
    RawConn conn(srv.Port());
    conn.Write(c.request);
    std::string reply = conn.Read("\r\n\r\n");
    EXPECT_EQ(StatusOf(reply), c.status) << c.what;
    // The body was left unread, so its bytes would be taken for the next request if the connection
    // were kept.
    EXPECT_NE(reply.find("Connection: close"), reply.npos) << c.what;
  }
  // Holds for "/ok" too: Admit let it on, but a body over the limit stops it before Serve.
  EXPECT_EQ(served, 0);
  // The limit is inclusive: a body of exactly 1024 bytes is served.
  auto fits = testing::Send(srv.Port(), http::verb::post, "/ok", {}, std::string(1024, 'a'));
  EXPECT_EQ(fits.body(), "1024");

  RawConn asks(srv.Port());
  asks.Write(
      "POST /ok HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: "
      "4\r\n\r\n");
  // Compared whole: the interim answer has to come while the client still holds its body back,
  // with nothing of the final answer behind it.
  EXPECT_EQ(asks.Read("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  asks.Write("abcd");
  // The "4" is the size of "abcd" as the handler saw it, right after the final answer's blank
  // line.
  EXPECT_TRUE(asks.Read("\r\n\r\n4").ends_with("\r\n\r\n4"));
}

TEST(Listener, AMultipartBodyIsReadByItsHandlerAsItComesPastTheBodyLimit) {
  testing::Served srv(
      [](Response& res, Request& req) {
        // ReadSome is set only for a body left to the handler, here a multipart one; any other is
        // already whole in req.msg.body().
        if (!req.ReadSome) {
          res.body() = "buffered " + std::to_string(req.msg.body().size());
          return;
        }
        std::size_t total = 0;
        // Much smaller than the body, so 300000 bytes take at least 300 calls and the loop has to
        // add up partial reads.
        char piece[1000];
        for (;;) {
          // Three outcomes: an error when the body can't be read on, 0 at its proper end,
          // otherwise the number of bytes put in piece.
          auto n = req.ReadSome(piece, sizeof piece);
          if (!n) {
            res.body() = n.error().message();
            return;
          }
          if (*n == 0) break;
          total += *n;
        }
        res.body() = "read " + std::to_string(total);
      },
      Limits{.Body = 1024});
  // This content type is all that sets the first request below apart from the buffered ones.
  const testing::Headers form{{"Content-Type", "multipart/form-data; boundary=x"}};
  EXPECT_EQ(
      testing::Send(srv.Port(), http::verb::post, "/up", form, std::string(300000, 'a')).body(),
      "read 300000");
  EXPECT_EQ(testing::Send(srv.Port(), http::verb::post, "/up", {}, std::string(1024, 'a')).body(),
            "buffered 1024");
  // The same 1024 limit still binds a body that isn't multipart: one byte more is refused.
  EXPECT_EQ(
      testing::Send(srv.Port(), http::verb::post, "/up", {}, std::string(1025, 'a')).result_int(),
      413);

  // Chunked, and cut short: the handler hears that the body broke off.
  RawConn cut(srv.Port());
  // The first chunk is whole, hex 800 being 2048 bytes. The second promises hex 10, that is 16
  // bytes, but brings 3. Shutting down only the sending side then ends the body there and leaves
  // the answer readable.
  cut.Write(
      "POST /up HTTP/1.1\r\nHost: localhost\r\nContent-Type: multipart/form-data; boundary=x\r\n"
      "Transfer-Encoding: chunked\r\n\r\n800\r\n" +
      std::string(2048, 'b') + "\r\n10\r\nabc");
  ::shutdown(cut.Fd(), SHUT_WR);
  const std::string reply = cut.Read("broke off");
  EXPECT_NE(reply.find("the request's body broke off"), std::string::npos) << reply;
}

// Sends a request head declaring a 64 MiB body, then the body, through a
// small send buffer; how much of the body the listener let through before
// the connection ended, and the answer.
std::pair<std::size_t, std::string> sendBig(std::uint16_t port, std::string_view target) {
  RawConn conn(port);
  // Kept small so that bytes merely waiting on the client's side add little to the count.
  int small = 64 << 10;
  ::setsockopt(conn.Fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  constexpr std::size_t kBody = 64 << 20;
  conn.Write("POST " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
             std::to_string(kBody) + "\r\n\r\n");
  const std::string piece(64 << 10, 'a');
  std::size_t sent = 0;
  while (sent < kBody) {
    // Without MSG_NOSIGNAL, sending to a connection the peer has closed would raise SIGPIPE and
    // end the process; with it the call returns -1 and the loop stops.
    ssize_t n = ::send(conn.Fd(), piece.data(), piece.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    // Counts what the kernel accepted, so it is an upper bound on what the listener can have read.
    sent += std::size_t(n);
  }
  return {sent, conn.Read("\r\n\r\n", std::chrono::seconds(2))};
}

TEST(Listener, ABodyRefusedOnItsHeadIsNeverTakenIn) {
  using namespace std::chrono_literals;
  testing::Served srv(Service(
                          [](Response& res, Request& req) {
                            if (req.path != "/no") return true;
                            Plain(res, 401, "no");
                            return false;
                          },
                          [](Response&, Request&) {}),
                      Limits{.Body = 1024, .Linger = 1s});
  // The two ways to be refused on the head: "/no" by Admit, "/ok" because the declared 64 MiB
  // exceed the limit of 1024.
  for (auto [target, status] : {std::pair{"/no", 401}, std::pair{"/ok", 413}}) {
    auto [sent, reply] = sendBig(srv.Port(), target);
    EXPECT_EQ(StatusOf(reply), status) << target;
    // What the kernel's buffers hold, a few MiB at most, not the body.
    EXPECT_LT(sent, std::size_t(16 << 20)) << target;
  }
}

TEST(Listener, AConnectionClosingAfterARefusalGivesItsPlaceUp) {
  using namespace std::chrono_literals;
  testing::Served srv(Service(
                          [](Response& res, Request& req) {
                            if (req.path != "/no") return true;
                            Plain(res, 401, "no");
                            return false;
                          },
                          [](Response& res, Request&) { res.body() = "ok"; }),
                      Limits{.Connections = 2, .Linger = 10s});
  // Both places wait for peers that go on sending after their refusal.
  std::vector<std::unique_ptr<RawConn>> refused;
  for (int i = 0; i < 2; ++i) {
    // Kept in the vector so both sockets stay open past the loop; a connection that hung up would
    // free its place by itself.
    refused.push_back(std::make_unique<RawConn>(srv.Port()));
    refused.back()->Write("POST /no HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100000\r\n\r\n");
    EXPECT_EQ(StatusOf(refused.back()->Read("\r\n\r\n")), 401);
    // 1000 of the 100000 bytes declared, so the listener still has an unfinished body on a
    // connection it has already answered.
    refused.back()->Write(std::string(1000, 'a'));
  }
  // A refused connection is marked closing just after its answer goes out:
  // a newcomer in that moment is told to try again, as any client may be.
  std::string body;
  // The 2 s stay well under the 10 s linger, so an "ok" can't come from the refused connections
  // simply running out their time.
  for (auto by = std::chrono::steady_clock::now() + 2s;
       body != "ok" && std::chrono::steady_clock::now() < by;) {
    RawConn next(srv.Port());
    next.Write("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
    body = bodyOf(next.Read("ok", 2s));
    if (body != "ok") std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(body, "ok") << "the lingering connections keep their places";
}

TEST(Listener, SlowHeadsAndBodiesTimeOutAndIdleConnectionsClose) {
  using namespace std::chrono_literals;
  // FirstByte and Idle lie far apart so that the waits below can tell which of the two closed a
  // connection.
  testing::Served srv(
      [](Response& res, Request&) { res.body() = "ok"; },
      Limits{.FirstByte = 300ms, .Idle = 2s, .HeadTime = 300ms, .BodyTime = 300ms, .Linger = 50ms});
  // The first case stalls inside the head and runs into HeadTime; the second has a whole head and
  // runs into BodyTime. Both get the same 408.
  for (auto [what, sent] : std::vector<std::pair<std::string, std::string>>{
           {"half a head", "POST / HTTP/1.1\r\nHost: loc"},
           {"one byte of a body",
            "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10\r\n\r\na"},
       }) {
    RawConn conn(srv.Port());
    conn.Write(sent);
    std::string reply = conn.Read({}, 5s);
    EXPECT_EQ(StatusOf(reply), 408) << what;
    EXPECT_EQ(bodyOf(reply), "the request took too long to arrive\n") << what;
    EXPECT_TRUE(conn.Closed()) << what;
  }
  RawConn silent(srv.Port());
  // 1.5 s lies between FirstByte at 300 ms and Idle at 2 s, so a close within it can only be the
  // first byte's limit.
  silent.Read({}, 1500ms);
  EXPECT_TRUE(silent.Closed())
      << "a connection that never sends is closed after its first byte's time";

  RawConn idle(srv.Port());
  idle.Write("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(bodyOf(idle.Read("ok")), "ok");
  // One second is past the 300 ms a new connection gets but within the 2 s of a kept-alive one.
  idle.Read({}, 1s);
  EXPECT_FALSE(idle.Closed()) << "a kept-alive connection waits longer than a new one";
  idle.Read({}, 5s);
  EXPECT_TRUE(idle.Closed()) << "an idle kept-alive connection is closed";
}

TEST(Listener, CapsOpenConnectionsAndCountsEventStreamsApart) {
  using namespace std::chrono_literals;
  Pulse p;
  auto go = p.Next();
  std::atomic<int> holding = 0;
  testing::Served srv(
      [&](Response& res, Request& req) {
        if (req.path == "/hold") {
          // Counted before the wait, so the test can tell when both handlers are occupied.
          ++holding;
          Until(go, 20s);
        }
        if (req.path != "/stream") {
          res.body() = "ok";
          return;
        }
        // Set before the first Raw, so the listener can count the request as a stream and not
        // against the two request places.
        req.Streamed = true;
        if (!req.Raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello\n")) return;
        while (!req.HungUp()) std::this_thread::sleep_for(5ms);
      },
      Limits{.Connections = 2, .Streams = 1});
  auto request = [](std::string_view path) {
    return "GET " + std::string(path) + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
  };
  RawConn stream(srv.Port());
  stream.Write(request("/stream"));
  // Waiting for "hello" makes sure the stream is established before the next connections compete
  // for places.
  EXPECT_NE(stream.Read("hello").find("hello"), std::string::npos);

  {
    // The stream left both request places free: two connections fill them.
    RawConn first(srv.Port());
    RawConn second(srv.Port());
    // Both taken in before first's answer, so second's idle time is older.
    std::this_thread::sleep_for(100ms);
    first.Write(request("/"));
    // This answer restarts first's idle time, which leaves second as the one idle longest when
    // third arrives.
    EXPECT_EQ(bodyOf(first.Read("ok")), "ok");
    RawConn third(srv.Port());
    third.Write(request("/"));
    EXPECT_EQ(bodyOf(third.Read("ok", 2s)), "ok") << "takes the place of the one idle longest";
    second.Read({}, 2s);
    EXPECT_TRUE(second.Closed()) << "the one that never sent was idle longest";
  }

  // The connections above must have left their places first, or a newcomer
  // whose request is still on its way may be the one closed for the other.
  std::this_thread::sleep_for(500ms);
  {
    // Both places answer a request: a newcomer is refused at once.
    RawConn first(srv.Port()), second(srv.Port());
    first.Write(request("/hold"));
    second.Write(request("/hold"));
    // Both places answer only once both handlers hold.
    for (auto by = std::chrono::steady_clock::now() + 5s;
         holding < 2 && std::chrono::steady_clock::now() < by;)
      std::this_thread::sleep_for(5ms);
    // Stops the test here if a handler never started: with a place still free, the 503 below would
    // mean nothing.
    ASSERT_EQ(holding, 2);
    RawConn third(srv.Port());
    third.Write(request("/"));
    std::string busy = third.Read({}, 2s);
    EXPECT_EQ(StatusOf(busy), 503);
    EXPECT_EQ(bodyOf(busy),
              "too many requests are being answered at once: try again in a moment\n");
    // One beat releases both handlers, as they wait on the same go.
    p.Beat();
    // Both answers are in before the stream below asks for a place.
    EXPECT_EQ(bodyOf(first.Read("ok")), "ok");
    EXPECT_EQ(bodyOf(second.Read("ok")), "ok");
  }

  // The stream opened at the start is still connected and holds the only stream place. The request
  // places are not full now, and the different message shows which cap was hit.
  RawConn another(srv.Port());
  another.Write(request("/stream"));
  std::string refused = another.Read();
  EXPECT_EQ(StatusOf(refused), 503);
  EXPECT_EQ(bodyOf(refused), "too many event streams are open\n");
}

// How this thread is scheduled: its policy and the slice it asks for in
// ns (0 where the kernel keeps no slice per thread).
std::string scheduling() {
  // Laid out by hand to match the structure sched_getattr fills in, so the order and widths of the
  // fields must stay as they are.
  struct {
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
  } a{};
  // The first 0 means the calling thread, so this has to run on the thread being asked about,
  // inside the handler.
  if (::syscall(SYS_sched_getattr, 0, &a, sizeof a, 0) != 0) return "unknown\n";
  // sliceIn and the tests parse this form, such as "policy 0 slice 3000000": the space after each
  // number and the word "slice" matter.
  return "policy " + std::to_string(a.policy) + " slice " + std::to_string(a.runtime) + "\n";
}

std::uint64_t sliceIn(std::string_view said) {
  const auto at = said.find(" slice ");
  // 7 is the length of " slice ", and stoull stops at the newline after the digits. Text without a
  // slice, such as "unknown", gives 0, the same as a kernel that reports none.
  return at == std::string_view::npos ? 0 : std::stoull(std::string(said.substr(at + 7)));
}

TEST(Listener, AnEventStreamNeverPreemptsTheRequestsAndOneAnswerIsWokenAtOnce) {
  using namespace std::chrono_literals;
  // Each answer says how its thread is scheduled; a stream says it once it
  // has become a stream.
  testing::Served srv([&](Response& res, Request& req) {
    if (req.path != "/stream" && req.path != "/answer") {
      res.body() = scheduling();
      return;
    }
    // Set along with Streamed before anything is sent, since both decide how the thread is
    // scheduled.
    req.OneAnswer = req.path == "/answer";
    req.Streamed = true;
    if (!req.Raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
    // Asked only after the first Raw has returned, by which time the request has become a stream.
    if (!req.Raw(scheduling() + "end\n")) return;
    while (!req.HungUp()) std::this_thread::sleep_for(5ms);
  });
  const std::string normal = srv.Get("/").body();
  // The comparisons below need an ordinary thread to start from. The space after the number keeps
  // one policy from matching another that begins with the same digit.
  ASSERT_TRUE(normal.starts_with("policy " + std::to_string(SCHED_OTHER) + " ")) << normal;
  RawConn stream(srv.Port());
  stream.Write("GET /stream HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_NE(stream.Read("end\n").find("policy " + std::to_string(SCHED_BATCH) + " "),
            std::string::npos);
  // The stream is still open here, so its lower priority stays with its own thread.
  EXPECT_EQ(srv.Get("/").body(), normal);
  // One long answer keeps its priority and asks for a shorter slice.
  RawConn answer(srv.Port());
  answer.Write("GET /answer HTTP/1.1\r\nHost: localhost\r\n\r\n");
  const std::string said = answer.Read("end\n");
  EXPECT_NE(said.find("policy " + std::to_string(SCHED_OTHER) + " "), std::string::npos) << said;
  // A slice of 0 means the kernel reported none, and then there is nothing to compare.
  if (sliceIn(normal) > 0) {
    EXPECT_LT(sliceIn(said), sliceIn(normal)) << said;
  }
}

TEST(Listener, AStreamsThreadServesTheNextConnectionAtTheNormalPriorityAndSlice) {
  using namespace std::chrono_literals;
  // Each answer names its thread and how it is scheduled.
  auto said = [] { return std::to_string(::gettid()) + " " + scheduling(); };
  testing::Served srv([&](Response& res, Request& req) {
    if (req.path != "/stream" && req.path != "/answer") {
      res.body() = said();
      return;
    }
    req.OneAnswer = req.path == "/answer";
    req.Streamed = true;
    // Returns without waiting for the client to hang up, so the thread can become free for another
    // connection.
    if (req.Raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) (void)req.Raw(said() + "end\n");
  });
  const std::string first = srv.Get("/").body();
  // Drops the thread id up to the first space, as the scheduling is compared across different
  // threads.
  const std::string normal = first.substr(first.find(' ') + 1);
  for (const std::string path : {"/stream", "/answer"}) {
    std::string streamed;
    {
      RawConn stream(srv.Port());
      stream.Write("GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
      streamed = stream.Read("end\n");
    }
    const auto head = streamed.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos) << path;
    // The id runs from just after the blank line to the next space: "4321 policy 0" gives "4321".
    const std::string tid = streamed.substr(head + 4, streamed.find(' ', head + 4) - head - 4);
    // Until the stream's thread waits as a spare, a new one answers; each
    // connection ends before the next, so that one then waits beside it.
    std::string answered;
    // Up to 200 tries with 5 ms between them, about a second of waiting. The space after the id
    // keeps "432" from matching "4321".
    for (int i = 0; i < 200 && !answered.starts_with(tid + " "); ++i) {
      answered = srv.Get("/").body();
      if (!answered.starts_with(tid + " ")) std::this_thread::sleep_for(5ms);
    }
    // Checks two things at once: the stream's own thread answered, and its policy and slice are
    // back to normal. If the tries ran out, it fails on the id.
    EXPECT_EQ(answered, tid + " " + normal) << "after " << path;
  }
}

TEST(Listener, RefusesAnAddressWithoutPort) {
  // The failure comes back as an empty result, not as an exception.
  EXPECT_FALSE(Listener::Listen("localhost", [](Response&, Request&) {}));
}

}  // namespace
}  // namespace tulvo::server
