#include "internal/logtail/tail.h"

#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/logtail/log.h"

namespace tulvo::logtail {
namespace {

using ::testing::EndsWith;

std::string numbered(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += fmt::format("line {}\n", i);
  return out;
}

TEST(Tail, WriteTakesEverythingAndKeepsTheLastBytes) {
  Tail t(10);
  EXPECT_EQ(t.Write("0123456789abc"), 13u);
  EXPECT_EQ(t.Write(""), 0u);
  // Wrapped and without a newline: nothing to drop.
  EXPECT_EQ(t.Last(5, 100), "3456789abc");
}

TEST(Tail, LastOnEmptyAndNewlineOnlyTails) {
  Tail t(kept);
  EXPECT_EQ(t.Last(120, 8192), "");
  t.Write("\n\n\n");
  EXPECT_EQ(t.Last(120, 8192), "");
}

TEST(Tail, LastKeepsTheLastLinesWithinTheByteLimit) {
  Tail t(kept);
  t.Write(numbered(1, 500));
  EXPECT_EQ(t.Last(120, 8192), numbered(381, 500).substr(0, numbered(381, 500).size() - 1));
  // The byte limit drops whole lines from the oldest end: "line 499" and
  // "line 500" with the newline between them are 17 bytes.
  EXPECT_EQ(t.Last(120, 17), "line 499\nline 500");
  EXPECT_EQ(t.Last(120, 16), "line 500");
  EXPECT_EQ(t.Last(0, 8192), "");
}

TEST(Tail, ASingleLongLineGivesItsLastBytes) {
  Tail t(kept);
  std::string line;
  for (int i = 0; i < 10000; ++i) line += static_cast<char>('a' + i % 26);
  t.Write("short\n" + line + "\n");
  EXPECT_EQ(t.Last(120, 8192), line.substr(10000 - 8192));
}

TEST(Tail, OnlyAWrappedRingLosesItsFirstLine) {
  Tail t(30);
  t.Write("first line\nsecond\n");
  EXPECT_EQ(t.Last(10, 100), "first line\nsecond");
  // The ring now holds "line\nsecond\nthird line\nfourth\n": the cut
  // "line" must not show.
  t.Write("third line\nfourth\n");
  EXPECT_EQ(t.Last(10, 100), "second\nthird line\nfourth");
}

TEST(Tail, ServiceHoldsWhatTheLogWrites) {
  testing::internal::CaptureStderr();
  Log("tail: a line for the service tail");
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(Service().Last(1, 8192), EndsWith(" tail: a line for the service tail"));
}

TEST(Tail, ConcurrentWritesStayWithinTheRing) {
  Tail t(1000);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 500; ++j) t.Write("0123456789\n");
    });
  for (auto& th : threads) th.join();
  const std::string last = t.Last(1000, 100000);
  // Whole lines only, 90 of them after the cut first line.
  EXPECT_EQ(last.size(), 90u * 11 - 1);
  for (size_t i = 0; i < last.size(); i += 11) EXPECT_EQ(last.substr(i, 10), "0123456789");
}

}  // namespace
}  // namespace tulvo::logtail
