// A test's body run in a new process of its program, for what is decided
// or ended once a process.
#pragma once

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

namespace tulvo::testdir {

// Runs body in a new process of this program; the faults it returns fail
// the test and are shown.
inline void InFreshProcess(const std::function<std::string()>& body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string faults = body();
        std::cerr << faults;
        std::exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace tulvo::testdir
