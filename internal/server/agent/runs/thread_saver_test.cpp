#include "internal/server/agent/runs/thread_saver.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include <gtest/gtest.h>

#include "internal/server/agent/runs/thread_saver_gate_test.h"

namespace tulvo::runs {
namespace {

TEST(Saver, GathersASignalBurstIntoOneSaveAndOneMore) {
  std::mutex mu;
  std::condition_variable cv;
  int saves = 0;
  const auto savesReach = [&](int n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return saves >= n; });
    return saves;
  };
  Gate gate;
  {
    Saver saver(
        [&] {
          std::lock_guard lock(mu);
          ++saves;
          cv.notify_all();
        },
        gate.pause());

    for (int i = 0; i < 3; ++i) saver.Signal();
    gate.entered(1);
    EXPECT_EQ(savesReach(0), 0) << "nothing is written before the pause ends";
    for (int i = 0; i < 5; ++i) saver.Signal();  // while it waits: one more save
    gate.release();
    EXPECT_EQ(savesReach(1), 1);
    gate.entered(2);
    gate.release();
    EXPECT_EQ(savesReach(2), 2);

    // Idle until the next signal: the third pause comes only after it, with
    // two saves made.
    saver.Signal();
    gate.entered(3);
    EXPECT_EQ(savesReach(0), 2);
    gate.release();
    EXPECT_EQ(savesReach(3), 3);

    saver.Signal();
    gate.entered(4);
  }  // going away ends the pause without a save
  EXPECT_EQ(saves, 3);
}

}  // namespace
}  // namespace tulvo::runs
