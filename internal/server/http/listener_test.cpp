#include "internal/server/http/listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "internal/server/http/client_test.h"
#include "internal/server/http/pulse.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {
namespace {

namespace asio = boost::asio;

TEST(Listener, AFailingHandlerAnswers500AndTheServiceGoesOn) {
  testing::Served srv([](Response& res, Request& req) {
    if (req.path == "/boom") throw std::runtime_error("boom");
    res.body() = req.path + "?" + req.query;
  });
  auto r = srv.Get("/boom");
  EXPECT_EQ(r.result_int(), 500);
  EXPECT_EQ(r.body(), "{\"error\":\"something went wrong in the editor\"}\n");
  EXPECT_EQ(srv.Get("/a%20b?x=%41").body(), "/a b?x=%41");
}

TEST(Listener, ServesManyRequestsOnOneConnectionAndClosesWithItOpen) {
  auto l =
      Listener::Listen("127.0.0.1:0", [](Response& res, Request& req) { res.body() = req.path; });
  ASSERT_TRUE(l);
  asio::io_context io;
  asio::ip::tcp::socket sock(io);
  sock.connect({asio::ip::make_address("127.0.0.1"), (*l)->Port()});
  boost::beast::flat_buffer buf;
  for (const char* path : {"/one", "/two"}) {
    http::request<http::string_body> req{http::verb::get, path, 11};
    req.set(http::field::host, "localhost");
    http::write(sock, req);
    http::response<http::string_body> res;
    http::read(sock, buf, res);
    EXPECT_EQ(res.body(), path);
  }
  l->reset();  // must not wait for the client to hang up
  http::response<http::string_body> res;
  boost::system::error_code ec;
  http::read(sock, buf, res, ec);
  EXPECT_TRUE(ec) << "the connection was closed";
}

TEST(Listener, AWaitingRequestHoldsUpNoOther) {
  Pulse p;
  auto go = p.Next();
  testing::Served srv([&](Response& res, Request& req) {
    if (req.path == "/go") return p.Beat();
    Until(go, std::chrono::seconds(20));
    res.body() = go->Fired() ? "fired" : "timed out";
  });
  std::thread waiter([&] { EXPECT_EQ(srv.Get("/wait").body(), "fired"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(srv.Get("/go").result_int(), 200);
  waiter.join();
}

TEST(Listener, RefusesAnAddressWithoutPort) {
  EXPECT_FALSE(Listener::Listen("localhost", [](Response&, Request&) {}));
}

}  // namespace
}  // namespace tulvo::server
