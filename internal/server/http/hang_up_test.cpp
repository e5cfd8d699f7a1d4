/*
 * Runs three watches on the process's one looker thread, with fake clients that count how often
 * they are asked. One client hangs up, one watch ends early and one stays as the control.
 */
#include "internal/server/http/hang_up.h"

#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace tulvo::server {
namespace {

using namespace std::chrono_literals;

// A request whose client hangs up when the test says, counting the looks.
struct client {
  Request req;
  std::atomic<bool> gone{false};
  std::atomic<int> looks{0};
  client() {
    req.HungUp = [this] {
      ++looks;
      return gone.load();
    };
  }
};

TEST(HangUpWatch, OnlyTheRequestWhoseClientHungUpIsStoppedAndAnEndedOneIsNoLongerAsked) {
  client stays, leaves, ends;
  HangUpWatch stay(stays.req), leave(leaves.req);
  std::optional<HangUpWatch> end(std::in_place, ends.req);
  std::promise<void> stopped;
  std::stop_callback onStop(leave.Token(), [&] { stopped.set_value(); });

  leaves.gone = true;
  ASSERT_EQ(stopped.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(stay.Token().stop_requested());
  EXPECT_GT(stays.looks, 0);

  // The destructor takes the looker's lock, so no look is under way afterwards and the count is
  // settled.
  end.reset();
  const int looked = ends.looks;
  // Two more looks, as the second proves that the pass of the first has finished.
  const int before = stays.looks;
  while (stays.looks < before + 2) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ends.looks, looked) << "a request that ended was asked again";
  EXPECT_FALSE(stay.Token().stop_requested());
}

}  // namespace
}  // namespace tulvo::server
