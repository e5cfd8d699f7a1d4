/*
 * Runs the real ffmpeg, which must be on the search path, on generated pictures, a missing input
 * and a pipe that never delivers. It checks the files made, the error texts, the progress shares
 * and that a killed run leaves no process behind. Tests that look for leftover processes use their
 * own temporary folder's path as the marker to find them by.
 */
#include "internal/project/ff.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/osproc/run.h"
#include "internal/project/ff_test.h"
#include "internal/testdir/testdir.h"

namespace tulvo::project {
namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::StartsWith;

// A good status has no error to read, so it gives empty text; this lets assertions print any
// status.
std::string messageOf(const errs::Status& s) { return s.ok() ? "" : s.error().message(); }

// A short test picture of the given length as FFmpeg's input arguments.
std::vector<std::string> testPicture(double seconds) {
  return {"-f", "lavfi", "-i", "testsrc2=size=96x54:rate=25:duration=" + std::to_string(seconds)};
}

TEST(FF, MakesTheFileAndFailsWithTheEndOfFFmpegsReport) {
  testdir::TempDir dir("tulvo-ff");
  auto args = testPicture(0.2);
  args.push_back("file:" + dir / "out.mp4");
  // The empty stop token can never ask for a stop, so the run ends by itself.
  ASSERT_TRUE(FF({}, args).ok());
  EXPECT_GT(std::filesystem::file_size(dir / "out.mp4"), 0u);

  // A missing input whose name is longer than the report an error carries.
  const std::string deep = dir / (std::string(200, 'a') + "/" + std::string(200, 'b') + ".mov");
  errs::Status failed = FF({}, {"-i", "file:" + deep, "-f", "null", "-"});
  ASSERT_FALSE(failed.ok());
  const std::string message = failed.error().message();
  ASSERT_THAT(message, StartsWith("exit status 1: "));
  // The ending's prefix comes off first, because the limit of 300 bytes covers only FFmpeg's own
  // text.
  const std::string report = message.substr(std::string("exit status 1: ").size());
  EXPECT_LE(report.size(), 300u);
  EXPECT_GT(report.size(), 250u) << "the end of the report, not its start: " << report;
  EXPECT_THAT(report, EndsWith("No such file or directory"));
}

TEST(FF, StoppingKillsFFmpeg) {
  testdir::TempDir dir("tulvo-ff-stop");
  std::stop_source stop;
  // Declared after stop, so it is joined and destroyed before the stop source it uses.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(300ms);
    stop.request_stop();
  });
  auto args = testPicture(60);
  // -re reads the input at its natural speed, so the 60-second picture is still running when the
  // stop comes after 300 ms. It is an input option and must stand before -i.
  args.insert(args.begin(), "-re");
  args.push_back("file:" + dir / "long.mp4");
  const auto start = std::chrono::steady_clock::now();
  errs::Status stopped = FF(stop.get_token(), args);
  ASSERT_FALSE(stopped.ok());
  EXPECT_TRUE(osproc::GaveUp(stopped)) << messageOf(stopped);
  // Far below the 60 seconds a full run would take, so passing means the run was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // Looked for straight after FF returns: the process must be gone by then, not just told to end.
  EXPECT_FALSE(ffmpegRunsWith(dir.path));
}

TEST(FFWatch, ReportsRisingProgressToTheEnd) {
  testdir::TempDir dir("tulvo-ffwatch");
  std::vector<double> seen;
  auto args = testPicture(1.5);
  // At natural speed, 1.5 seconds with a report every 0.2 gives about seven, comfortably above the
  // three asked for below.
  args.insert(args.begin(), {"-re", "-stats_period", "0.2"});
  args.insert(args.end(), {"-f", "null", "-"});
  errs::Status done = FFWatch(
      {}, [&](double share) { seen.push_back(share); }, args, 1.5);
  ASSERT_TRUE(done.ok()) << messageOf(done);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.front(), 0);
  EXPECT_GT(seen.back(), 0.9);
  EXPECT_LE(seen.back(), 1);

  // Half the length expected: the share stops at 1.
  seen.clear();
  // The picture lasts 1.5 seconds against 0.5 expected, so the raw share would reach about 3
  // without the cap.
  ASSERT_TRUE(FFWatch(
                  {}, [&](double share) { seen.push_back(share); }, args, 0.5)
                  .ok());
  EXPECT_EQ(seen.back(), 1);
}

TEST(FFWatch, FailsLikeFF) {
  errs::Status failed = FFWatch(
      {}, [](double) {}, {"-i", "file:/nonexistent/clip.mov", "-f", "null", "-"}, 1);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(),
            "exit status 1: file:/nonexistent/clip.mov: No such file or directory");
  // An ordinary failure carries no stall reason, so callers can tell the two apart.
  EXPECT_FALSE(Stalled(failed.error()));
}

TEST(FFWatch, ASilentInputStallsAndIsKilled) {
  testdir::TempDir dir("tulvo-ffwatch-stall");
  // A pipe nobody writes: FFmpeg waits on it for ever, printing nothing.
  const std::string fifo = dir / "x.mov";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  bool progressed = false;
  const auto start = std::chrono::steady_clock::now();
  // The short limit of 1.5 seconds replaces the two-minute default, which would hold the test up.
  errs::Status stalled = FFWatch(
      {}, [&](double) { progressed = true; }, {"-i", "file:" + fifo, "-f", "null", "-"}, 10,
      1500ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error().message(), "the file stopped coming in for 1.5s");
  EXPECT_TRUE(Stalled(stalled.error()));
  EXPECT_TRUE(Stalled(errs::Error("import", fifo, stalled.error()))) << "wrapping keeps it";
  EXPECT_FALSE(progressed);
  // The lower bound shows that the whole quiet time was waited out, the upper one that the kill
  // followed soon after.
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 6s);
  EXPECT_FALSE(ffmpegRunsWith(dir.path));
  EXPECT_EQ(osproc::elapsedText(stallTime), "2m0s") << "the default stall's spelling";
}

}  // namespace
}  // namespace tulvo::project
