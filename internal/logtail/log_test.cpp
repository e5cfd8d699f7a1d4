/*
 * Checks the log through captured standard error: the stamp and newline on each line, whole lines
 * under eight writing threads, and the exit code and message of Fatal.
 */
#include "internal/logtail/log.h"

#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tulvo::logtail {
namespace {

using ::testing::MatchesRegex;

constexpr const char* kStamp = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

TEST(Log, WritesStampedLines) {
  testing::internal::CaptureStderr();
  Log("first line");
  Logf("{} of {}", 2, "two");
  Log("ends its own line\n");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, MatchesRegex(std::string(kStamp) + "first line\n" + kStamp + "2 of two\n" +
                                kStamp + "ends its own line\n"));
}

// Each of the 160 expected lines is 2021 bytes: 20 of stamp, 2000 of text and the newline. Text
// from another thread inside a line would break the comparison.
TEST(Log, LinesFromManyThreadsStayWhole) {
  const std::string line(2000, 'x');
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) Log(line);
    });
  for (auto& t : threads) t.join();
  std::string out = testing::internal::GetCapturedStderr();
  std::size_t lines = 0, start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    // The stamp is 20 characters; the line must follow it unbroken.
    EXPECT_EQ(out.substr(start + 20, end - start - 20), line);
    ++lines;
  }
  EXPECT_EQ(lines, 160u);
  // Equal only when the output ends in a newline, so no partial line is left over.
  EXPECT_EQ(start, out.size());
}

TEST(LogDeathTest, FatalLogsAndExitsWithOne) {
  EXPECT_EXIT(Fatal("broken declaration"), testing::ExitedWithCode(1),
              "[0-9:/ ]+ broken declaration\n");
}

}  // namespace
}  // namespace tulvo::logtail
