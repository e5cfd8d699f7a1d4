#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "internal/engine/session/engine.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/routes/events.h"

namespace tulvo::server {
namespace {

using testing::HostFixture;

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A client that stops reading: every write after the greeting waits until
// the test lets it go, the way a full socket holds the writer.
struct StalledClient {
  std::mutex mu;
  std::condition_variable cv;
  bool reading = false;
  std::string got;
  std::atomic<bool> gone{false};

  bool Write(std::string_view text) {
    std::unique_lock lock(mu);
    bool greeting = got.empty();
    got += text;
    cv.notify_all();
    if (!greeting) cv.wait(lock, [&] { return reading; });
    return true;
  }
  void Read() {
    std::lock_guard lock(mu);
    reading = true;
    cv.notify_all();
  }
  // Waits until the text has arrived; false after ten seconds.
  bool Until(const std::string& text) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10),
                       [&] { return got.find(text) != std::string::npos; });
  }
  std::string Got() {
    std::lock_guard lock(mu);
    return got;
  }
};

struct EventStream : HostFixture {};

TEST_F(EventStream, AReaderThatFallsBehindGetsOneResyncAndTheEventsThatFitItsQueue) {
  auto p = open("a", "pa", "A");
  ASSERT_TRUE(p);
  auto e = p->View.Engine();
  std::string tl = e->Timelines().front()->id;
  auto mark = [&] {
    engine::Request r;
    engine::Op op;
    op.op = "marker";
    op.at = 1;
    op.name = "cue";
    r.ops.push_back(op);
    auto res = e->Apply(tl, r);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, engine::Outcome::ok);
  };

  StalledClient client;
  Request req;
  req.Raw = [&](std::string_view text) { return client.Write(text); };
  req.HungUp = [&] { return client.gone.load(); };
  Response res;
  std::thread stream([&] { events(p->View, res, req); });
  ASSERT_TRUE(client.Until(": hello\n\n"));

  // The first event holds the writer; the next 64 fill the queue and the
  // rest are lost.
  mark();
  ASSERT_TRUE(client.Until("\"rev\":1"));
  for (int i = 0; i < 100; ++i) mark();
  client.Read();
  ASSERT_TRUE(client.Until("data: {\"type\":\"resync\"}\n\n"));
  // One more change after the resync arrives as usual.
  mark();
  ASSERT_TRUE(client.Until("\"rev\":102"));
  client.gone = true;
  stream.join();

  std::string got = client.Got();
  EXPECT_EQ(count(got, "data: {\"type\":\"resync\"}"), 1u);
  EXPECT_EQ(count(got, "data: {\"type\":\"timeline\""), 1u + engine::Queue::kSize + 1u);
}

}  // namespace
}  // namespace tulvo::server
