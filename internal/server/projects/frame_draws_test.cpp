/*
 * Checks that drawings are shared, abandoned and cut off as Await promises, with real threads.
 * Promises hold a draw open or report that it saw its stop, and polling the waiter count makes
 * sure a caller has joined before the test goes on.
 */
#include "internal/server/projects/frame_draws.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace tulvo::projects {
namespace {

using namespace std::chrono_literals;

errs::Error late() { return errs::Error(errs::Kind::deadline, "late"); }

// Waits a few seconds at most until n wait for the drawing of the key.
bool waiting(FrameDraws& d, const std::string& key, int n) {
  // 500 tries of 10 ms give about 5 seconds; the count is read once more afterwards to decide the
  // result.
  for (int i = 0; i < 500 && d.Waiting(key) != n; ++i) std::this_thread::sleep_for(10ms);
  return d.Waiting(key) == n;
}

TEST(FrameDraws, TwoAsksForOneKeyAtOnceShareOneDrawing) {
  FrameDraws d;
  std::atomic<int> draws{0};
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  auto draw = [&](std::stop_token) -> errs::Result<std::string> {
    ++draws;
    go.wait();
    return std::string("frame");
  };
  auto first = std::async(std::launch::async, [&] { return d.Await("k", {}, 10s, draw, late); });
  ASSERT_TRUE(waiting(d, "k", 1));
  auto second = std::async(std::launch::async, [&] { return d.Await("k", {}, 10s, draw, late); });
  auto other = std::async(std::launch::async, [&] { return d.Await("j", {}, 10s, draw, late); });
  // Both callers must have joined before the release. Otherwise the first drawing could end early
  // and the second caller would start another, making three draws.
  ASSERT_TRUE(waiting(d, "k", 2));
  ASSERT_TRUE(waiting(d, "j", 1));
  release.set_value();
  EXPECT_EQ(*first.get(), "frame");
  EXPECT_EQ(*second.get(), "frame");
  EXPECT_EQ(*other.get(), "frame");
  EXPECT_EQ(draws, 2) << "one drawing for k, one for j";
  EXPECT_EQ(d.Waiting("k"), 0);
}

TEST(FrameDraws, ADrawingNoOneWaitsForIsStoppedAndTheNextAskStartsAfresh) {
  FrameDraws d;
  std::promise<void> stopped;
  std::stop_source leave;
  auto draw = [&](std::stop_token stop) -> errs::Result<std::string> {
    while (!stop.stop_requested()) std::this_thread::sleep_for(5ms);
    stopped.set_value();
    return errs::Error(errs::Kind::cancelled, "context canceled");
  };
  auto gone = std::async(std::launch::async,
                         [&] { return d.Await("k", leave.get_token(), 10s, draw, late); });
  ASSERT_TRUE(waiting(d, "k", 1));
  leave.request_stop();
  auto answer = gone.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "context canceled");
  // Await returns to the leaver without waiting for the draw to notice its stop, so the test waits
  // for that separately.
  EXPECT_EQ(stopped.get_future().wait_for(5s), std::future_status::ready);
  // The abandoned drawing has left the map, so this call runs its own draw instead of joining the
  // stopped one.
  auto fresh = d.Await(
      "k", {}, 10s, [](std::stop_token) -> errs::Result<std::string> { return std::string("b"); },
      late);
  EXPECT_EQ(*fresh, "b");
}

TEST(FrameDraws, OneWaiterLeavingLeavesTheDrawingToTheOther) {
  FrameDraws d;
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<bool> stopped{false};
  auto draw = [&](std::stop_token stop) -> errs::Result<std::string> {
    go.wait();
    stopped = stop.stop_requested();
    return std::string("frame");
  };
  std::stop_source leave;
  auto gone = std::async(std::launch::async,
                         [&] { return d.Await("k", leave.get_token(), 10s, draw, late); });
  ASSERT_TRUE(waiting(d, "k", 1));
  auto stays = std::async(std::launch::async, [&] { return d.Await("k", {}, 10s, draw, late); });
  ASSERT_TRUE(waiting(d, "k", 2));
  leave.request_stop();
  // Getting this result before the release ensures that the first caller has left by the time the
  // draw records whether it was stopped.
  EXPECT_FALSE(gone.get());
  release.set_value();
  EXPECT_EQ(*stays.get(), "frame");
  EXPECT_FALSE(stopped);
}

TEST(FrameDraws, PastItsLimitADrawingAnswersTheLateErrorAndIsStopped) {
  FrameDraws d;
  std::promise<void> stopped;
  // The draw returns "too late" only after its stop, which Await requests once the late error is
  // already stored, so that string is dropped.
  auto answer = d.Await(
      "k", {}, 50ms,
      [&](std::stop_token stop) -> errs::Result<std::string> {
        while (!stop.stop_requested()) std::this_thread::sleep_for(5ms);
        stopped.set_value();
        return std::string("too late");
      },
      late);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "late");
  EXPECT_EQ(stopped.get_future().wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace tulvo::projects
