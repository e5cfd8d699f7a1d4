/*
 * Drives the web client over real connections against StandIn, an in-process service whose handler
 * receives the parsed request and writes the answer's bytes through a send callback. Do gives
 * either an answer or an error with a kind, while Exchange pairs the answer with fault flags, so
 * the tests use whichever shows the cause of an ending. The pool tests share one Pool between
 * requests and judge reuse by the service's connection count. Several tests depend on timing: a
 * sleep in a handler must outlast the client's limit, or a pause must outlast the pool's idle
 * time.
 */
#include "internal/webclient/webclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "internal/testdir/stand_in.h"

namespace tulvo::webclient {
namespace {

using namespace std::chrono_literals;
using testdir::StandIn;

TEST(WebClient, SendsTheRequestAndKeepsTheAnswer) {
  StandIn::Asked seen;
  StandIn s([&](const StandIn::Asked& a, const StandIn::Send& send) {
    seen = a;
    // An error status still counts as an answer, so Do must succeed here and leave the judgement
    // of 402 to the caller.
    send(StandIn::Reply(402, R"({"error":"no"})", "application/json", {{"Retry-After", "3"}}));
  });
  Request r;
  r.method = "POST";
  r.url = s.URL() + "/v1/x?y=" + Escape("a b/c");
  // The empty header matters because libcurl drops a header line that ends at its colon; the
  // client has to ask for an empty value explicitly for x-empty to arrive.
  r.headers = {{"Authorization", "Bearer t"}, {"X-Empty", ""}};
  r.body = "{}";
  auto a = Do(r);
  ASSERT_TRUE(a) << a.error().message();
  EXPECT_EQ(a->status, 402);
  EXPECT_EQ(a->StatusLine(), "402 Payment Required");
  EXPECT_EQ(a->body, R"({"error":"no"})");
  EXPECT_EQ(a->Header("retry-after"), "3");
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/v1/x?y=a%20b%2Fc");
  EXPECT_EQ(seen.Header("authorization"), "Bearer t");
  EXPECT_TRUE(seen.headers.contains("x-empty"));
  EXPECT_EQ(seen.body, "{}");
}

TEST(WebClient, StreamsChunksAsTheyComeAndStopsWhenTheReaderSays) {
  StandIn s([](const StandIn::Asked&, const StandIn::Send& send) {
    send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
    for (int i = 0; i < 3; ++i) {
      send("data: " + std::to_string(i) + "\n");
      // The pause spreads the lines over time, so the body is still being written while the client
      // reads it.
      std::this_thread::sleep_for(20ms);
    }
  });
  std::string got;
  int headersSeen = 0;
  Request r;
  r.url = s.URL();
  r.OnHeaders = [&](const Answer& a) { headersSeen = a.status; };
  r.OnBody = [&](std::string_view chunk) {
    got += chunk;
    return true;
  };
  auto a = Do(r);
  ASSERT_TRUE(a);
  EXPECT_EQ(headersSeen, 200);
  EXPECT_EQ(got, "data: 0\ndata: 1\ndata: 2\n");
  // With OnBody set the bytes go to the callback alone, and the answer keeps no second copy.
  EXPECT_TRUE(a->body.empty());

  r.OnBody = [](std::string_view) { return false; };
  auto stopped = Do(r);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "stopped by the reader");
}

TEST(WebClient, TheChunkSizeBoundsWhatOneReadHandsOver) {
  const std::string body(1 << 20, 'x');
  StandIn s([&](const StandIn::Asked&, const StandIn::Send& send) {
    send(StandIn::Reply(200, body, "application/octet-stream"));
  });
  // A chunk of 0 leaves the size to the client, and the check below expects reads above 4096
  // bytes; with 4 << 10 no read may exceed 4096.
  for (std::size_t chunk : {std::size_t(0), std::size_t(4 << 10)}) {
    std::size_t most = 0, total = 0;
    Request r;
    r.url = s.URL();
    r.chunk = chunk;
    r.OnBody = [&](std::string_view c) {
      most = std::max(most, c.size());
      total += c.size();
      return true;
    };
    ASSERT_TRUE(Do(r));
    EXPECT_EQ(total, body.size());
    // libcurl may hand over less than its buffer, never more.
    if (chunk)
      EXPECT_LE(most, chunk);
    else
      EXPECT_GT(most, std::size_t(4 << 10));
  }
}

TEST(WebClient, FaultsSayWhatEndedTheExchange) {
  StandIn s([](const StandIn::Asked&, const StandIn::Send& send) {
    // The length promises 100000 bytes but only 5000 follow, so the exchange cannot finish and
    // something else has to end it.
    send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    send(std::string(5000, 'x'));
    std::this_thread::sleep_for(600ms);  // stalls
  });
  Request r;
  r.url = s.URL();
  // 1000 is below the 5000 bytes sent before the stall, so the size cap trips first.
  r.keepAtMost = 1000;
  auto [big, f1] = Exchange(r);
  EXPECT_FALSE(big);
  EXPECT_TRUE(f1.tooBig);

  // The cap now exceeds the promised length, which leaves the 150 ms limit to expire during the
  // 600 ms stall.
  r.keepAtMost = 1 << 20;
  r.limit = 150ms;
  auto [slow, f2] = Exchange(r);
  EXPECT_FALSE(slow);
  EXPECT_TRUE(f2.timedOut);
  auto slowErr = Do(r);
  ASSERT_FALSE(slowErr);
  EXPECT_EQ(slowErr.error().kind(), errs::Kind::deadline);

  std::stop_source stop;
  // The earlier 150 ms limit has to be cleared, or it could compete with the stop request that
  // comes at about 100 ms.
  r.limit = 0ms;
  r.stop = stop.get_token();
  std::thread([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  }).detach();
  auto ended = Do(r);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().kind(), errs::Kind::cancelled);

  Request nobody;
  nobody.url = "http://127.0.0.1:1/";
  auto refused = Do(nobody);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), errs::Kind::io);
}

// A service that keeps its connections: each path answers its own way.
StandIn keepingService() {
  return StandIn(StandIn::Keeping{[](const StandIn::Asked& a, const StandIn::Send& send) {
    const std::string whole = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nwhole";
    if (a.target == "/cut") {
      // Only 4 of the 100 promised bytes are sent; returning false then ends the connection, so
      // the client sees a truncated body.
      send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
      return false;
    }
    if (a.target == "/long") {
      const std::string piece(64 << 10, 'x');
      // The length is 60 * 65536 = 3932160 bytes, long enough that a reader refusing its first
      // chunk leaves much of the body unread.
      send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(60 * piece.size()) + "\r\n\r\n");
      for (int i = 0; i < 60; ++i)
        if (!send(piece)) return false;
      return true;
    }
    // "/closed": a whole answer, then the service drops the idle connection.
    return send(whole) && a.target != "/closed";
  }});
}

TEST(WebClient, APoolKeepsOnlyAConnectionWhoseExchangeEndedWell) {
  struct keptCase {
    std::string name, first;
    bool firstOK;
    bool readerStops;
    int connections;  // after the first exchange and two more
  };
  // Three exchanges run in every case. One connection means all of them shared it; two means the
  // first connection was not reused and the two later exchanges shared a fresh one.
  const std::vector<keptCase> cases{
      {"an answer read whole", "/whole", true, false, 1},
      {"an answer the service cut off", "/cut", false, false, 2},
      {"an answer its reader stopped", "/long", false, true, 2},
      {"a connection the service closed while it was idle", "/closed", true, false, 2},
  };
  for (const keptCase& c : cases) {
    StandIn s = keepingService();
    // A new pool for each case keeps connections from an earlier service out of the count.
    auto pool = std::make_shared<Pool>();
    Request first{.url = s.URL() + c.first, .proxy = "none", .pool = pool};
    if (c.readerStops) first.OnBody = [](std::string_view) { return false; };
    EXPECT_EQ(Exchange(first).first.has_value(), c.firstOK) << c.name;
    if (c.first == "/closed") std::this_thread::sleep_for(50ms);  // the close has arrived
    for (int i = 0; i < 2; ++i) {
      auto a = Do({.url = s.URL() + "/whole", .proxy = "none", .pool = pool});
      ASSERT_TRUE(a) << c.name << ": " << a.error().message();
      EXPECT_EQ(a->body, "whole") << c.name;
    }
    EXPECT_EQ(s.Count(), 3) << c.name;
    EXPECT_EQ(s.Connections(), c.connections) << c.name;
  }
}

TEST(WebClient, WithoutAPoolOrPastItsIdleTimeEachExchangeConnectsAfresh) {
  StandIn s = keepingService();
  auto pool = std::make_shared<Pool>(30ms);
  const Request pooled{.url = s.URL() + "/whole", .proxy = "none", .pool = pool};
  ASSERT_TRUE(Do(pooled));
  // 80 ms exceeds the pool's 30 ms idle time, so the kept connection is too old and the second
  // exchange opens another.
  std::this_thread::sleep_for(80ms);
  ASSERT_TRUE(Do(pooled));
  EXPECT_EQ(s.Connections(), 2);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Do({.url = s.URL() + "/whole", .proxy = "none"}));
  // The two exchanges without a pool add one connection each to the earlier two.
  EXPECT_EQ(s.Connections(), 4);
}

TEST(WebClient, ThreadsSharingAPoolEachHoldTheirOwnConnection) {
  StandIn s = keepingService();
  auto pool = std::make_shared<Pool>();
  constexpr int kThreads = 4, kEach = 5;
  std::atomic<int> whole{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        // The long answer keeps a connection busy for a while, which makes the threads' exchanges
        // likely to overlap.
        auto a = Do({.url = s.URL() + "/long", .proxy = "none", .pool = pool});
        if (a && a->status == 200) ++whole;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(whole, kThreads * kEach);
  // A new connection only while every kept one is busy.
  EXPECT_LE(s.Connections(), kThreads);
}

TEST(WebClient, EscapeLeavesOnlyUnreservedBytes) {
  EXPECT_EQ(Escape("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(Escape("a/b c?&=%"), "a%2Fb%20c%3F%26%3D%25");
  // Escaping works on bytes, not characters: é is two bytes in UTF-8 and so becomes two escapes.
  EXPECT_EQ(Escape("é"), "%C3%A9");
}

}  // namespace
}  // namespace tulvo::webclient
