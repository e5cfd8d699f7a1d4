/*
 * Checks the sums table through its public calls and through the bytes it leaves in sums.jsonl.
 * Some tests write the file before the first SumsOf, others fill the table with Add and then read
 * the file or ask for runs. Each test takes its own temporary folder, because SumsOf keeps a table
 * per path for the whole process and a reused path would bring back old sums.
 */
#include "internal/motion/sums.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/testdir/testdir.h"

namespace tulvo::motion {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Frame 3 ends up with "b", its later line. Frame 4's first line is cut short and passed over, but
// its second one counts, so both frames share "b" and the run is [3, 5).
TEST(Sums, ReadsTheLastLineOfAFrameAndPassesOverBrokenOnes) {
  testdir::TempDir dir("motion-sums");
  std::ofstream(dir / "sums.jsonl") << "{\"frame\":3,\"sum\":\"a\"}\n"
                                       "{\"frame\":3,\"sum\":\"b\"}\n"
                                       "{\"frame\":4,\"su\n"
                                       "{\"frame\":5,\"sum\":\"\"}\n"
                                       "{\"frame\":4,\"sum\":\"b\"}\n";
  Sums& sums = SumsOf(dir.path);
  // The second call must hand back the same object, not a fresh reading of the file.
  EXPECT_EQ(&SumsOf(dir.path), &sums);
  EXPECT_EQ(sums.Steady(3, 10), std::make_pair(int64_t{3}, int64_t{5}));
  // Frame 5's empty sum is no sum: it ends nothing and starts nothing.
  EXPECT_EQ(sums.Steady(5, 10), std::make_pair(int64_t{5}, int64_t{6}));
}

TEST(Sums, AddAppendsOnlyNewSums) {
  testdir::TempDir dir("motion-sums");
  Sums& sums = SumsOf(dir.path);
  sums.Add(0, "x");
  // The repeated sum adds no line, while the changed sum for frame 0 below adds a third one and
  // leaves the first in place.
  sums.Add(0, "x");
  sums.Add(1, "say \"x\"");
  sums.Add(0, "y");
  EXPECT_EQ(slurp(dir / "sums.jsonl"),
            "{\"frame\":0,\"sum\":\"x\"}\n{\"frame\":1,\"sum\":\"say "
            "\\\"x\\\"\"}\n{\"frame\":0,\"sum\":\"y\"}\n");
}

TEST(Sums, AddOutlivesItsFolder) {
  testdir::TempDir dir("motion-sums");
  // This folder is never created, so each append fails to open its file. The run over frames 2 and
  // 3 must still come from memory.
  std::string gone = dir / "gone";
  Sums& sums = SumsOf(gone);
  sums.Add(2, "s");
  sums.Add(3, "s");
  EXPECT_EQ(sums.Steady(2, 10), std::make_pair(int64_t{2}, int64_t{4}));
  EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST(Sums, SteadyRuns) {
  testdir::TempDir dir("motion-sums");
  Sums& sums = SumsOf(dir.path);
  // Frames 2 to 6 share one sum; every other frame has a sum of its own.
  for (int64_t f = 0; f < 10; ++f) sums.Add(f, f >= 2 && f <= 6 ? "same" : "f" + std::to_string(f));
  struct Case {
    int64_t f, n, from, to;
  };
  // The last three cases are the edges: frame 12 has no sum and stands alone even past n, n = 5
  // cuts the run short, and with f = 6 beyond n = 3 the run still reaches back to 2 and includes f
  // itself.
  for (const auto& c : std::vector<Case>{{4, 10, 2, 7},
                                         {2, 10, 2, 7},
                                         {6, 10, 2, 7},
                                         {0, 10, 0, 1},
                                         {9, 10, 9, 10},
                                         {12, 10, 12, 13},
                                         {4, 5, 2, 5},
                                         {6, 3, 2, 7}}) {
    EXPECT_EQ(sums.Steady(c.f, c.n), std::make_pair(c.from, c.to)) << c.f << " of " << c.n;
  }
}

TEST(Sums, ConcurrentAddsWriteWholeLines) {
  testdir::TempDir dir("motion-sums");
  Sums& sums = SumsOf(dir.path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread has its own thousand of frames and its own letter, so frame 2005 must carry
      // forty times "c". A line mixed from two threads would fail to parse or show the wrong
      // letter.
      for (int f = 0; f < 200; ++f) sums.Add(t * 1000 + f, std::string(40, 'a' + t));
    });
  for (auto& t : threads) t.join();
  std::istringstream lines(slurp(dir / "sums.jsonl"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    auto record = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(record.is_object()) << line;
    int frame = record["frame"];
    EXPECT_EQ(record["sum"], std::string(40, static_cast<char>('a' + frame / 1000))) << line;
  }
  // Four threads with 200 different frames each leave 800 lines, none lost or merged.
  EXPECT_EQ(count, 800);
}

}  // namespace
}  // namespace tulvo::motion
