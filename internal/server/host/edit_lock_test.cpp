/*
 * Writes lock files by hand, as another editor would leave them, and checks HeldBy's verdict on
 * stamps to both sides of the 95 s limit and at far ends of the calendar.
 */
#include "internal/server/host/edit_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>

#include "internal/testdir/testdir.h"

namespace tulvo::server {
namespace {

std::string stampAgo(std::chrono::seconds ago) {
  // The fraction of a second is dropped here, and the stamp is written in UTC to match its Z.
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - ago);
  std::tm u{};
  gmtime_r(&t, &u);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &u);
  return buf;
}

TEST(EditLock, AnotherEditorsLockHoldsUntilItIsStaleWhateverItsDate) {
  testdir::TempDir dir("lock");
  struct Case {
    std::string at;
    bool held;
  };
  for (const Case& c : std::vector<Case>{
           {stampAgo(std::chrono::seconds(90)), true},  // stamps hold whole seconds: a margin
           {stampAgo(std::chrono::seconds(100)), false},
           {"2999-01-01T00:00:00Z", true},  // in the future: held
           {"1000-01-01T00:00:00Z", false},
           {"9999-12-31T23:59:59.999999999Z", true},
       }) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // HeldBy reads it.
    std::ofstream(dir / ".editing")
        << R"({"host":"elsewhere.example","pid":1,"at":")" << c.at << "\"}";
    EXPECT_EQ(HeldBy(dir.path).has_value(), c.held) << c.at;
  }
}

}  // namespace
}  // namespace tulvo::server
