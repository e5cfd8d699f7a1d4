/*
 * Runs SmoothStretch on small generated clips in temporary projects, then judges it by the error
 * text, the frame count from ffprobe and the files found in the cache folder. The first test has
 * two threads ask for one stretch at once, then asks for it again and for a longer one, while a
 * counter tells how often FFmpeg ran. The second drives it into a broken input, an already stopped
 * token and source ids that lead out of the cache, and looks for anything left behind.
 */
#include "internal/server/picture/finish/smooth_stretch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "internal/osproc/run.h"
#include "internal/server/picture/finish/finish_fixture_test.h"

namespace tulvo::finish {
namespace {

namespace fs = std::filesystem;
using testing::MakeMedia;
using testing::SourceOf;

std::vector<std::string> filesUnder(const std::string& folder) {
  std::vector<std::string> out;
  // With an error code, opening a missing folder gives an iterator already at its end instead of
  // throwing, so a cache that was never created counts as empty.
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file()) out.push_back(e.path().filename().string());
  return out;
}

int64_t framesOf(const std::string& file) {
  osproc::Ran ran =
      osproc::Output({}, osproc::ProbeTime, "ffprobe",
                     {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=nb_read_frames", "-of", "csv=p=0", file});
  EXPECT_TRUE(ran.status) << ran.output;
  return std::stoll(ran.output);
}

TEST(SmoothStretch, MadeOnceForTwoCallsAtOnce) {
  testdir::TempDir media("tulvo-smooth-media");
  const std::string src = MakeMedia(
      media.path, "src.mkv", {"-f", "lavfi", "-i", "testsrc2=s=64x36:r=25:d=2", "-c:v", "ffv1"});
  testing::Project p({SourceOf("cam", src, 64, 36, 50)});
  testing::CountedFFmpeg counted(media.path);

  // Both start as errors, so a thread that never stored its answer fails the checks below.
  errs::Result<std::string> a = errs::Error("not run"), b = errs::Error("not run");
  {
    // The threads are joined where the inner block closes, so a and b are settled before they are
    // read.
    std::jthread one([&] { a = SmoothStretch(p.Srv(), {}, "cam", src, 0.4, 0.5, 25); });
    std::jthread two([&] { b = SmoothStretch(p.Srv(), {}, "cam", src, 0.4, 0.5, 25); });
  }
  ASSERT_TRUE(a) << a.error().message();
  ASSERT_TRUE(b) << b.error().message();
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(counted.Count(), 1);
  EXPECT_EQ(fs::path(*a).parent_path(), fs::canonical(p.dir / "cache/cam"));
  EXPECT_TRUE(
      std::regex_match(fs::path(*a).filename().string(), std::regex("smooth_[0-9a-f]{16}\\.mp4")));
  // Four times the rate: half a second, 12 or 13 frames of the source, at
  // 100 frames a second (the frames after the last one read are not made).
  EXPECT_GE(framesOf(*a), 4 * 11);
  // Bounds of 44 and 52: twelve frames read leave eleven gaps of four, and thirteen counted in
  // full give the top.
  EXPECT_LE(framesOf(*a), 4 * 13);

  // Asked again later, the file is kept; another stretch is another file.
  auto again = SmoothStretch(p.Srv(), {}, "cam", src, 0.4, 0.5, 25);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *a);
  EXPECT_EQ(counted.Count(), 1);
  // Only the duration differs, so it has to take part in the file's name.
  auto other = SmoothStretch(p.Srv(), {}, "cam", src, 0.4, 0.6, 25);
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *a);
  EXPECT_EQ(counted.Count(), 2);
  // Nothing but the two finished files may remain, no partial one either.
  EXPECT_EQ(filesUnder(p.dir / "cache").size(), 2u);
}

TEST(SmoothStretch, FailuresLeaveNoFile) {
  testdir::TempDir media("tulvo-smooth-media");
  const std::string broken = media / "broken.mkv";
  std::ofstream(broken) << "no picture in here";
  const std::string src = MakeMedia(
      media.path, "src.mkv", {"-f", "lavfi", "-i", "testsrc2=s=64x36:r=25:d=1", "-c:v", "ffv1"});
  testing::Project p({SourceOf("cam", src, 64, 36, 25)});

  // The media path is passed apart from the source id, so the valid id cam can be pointed at a
  // file without a picture.
  auto failed = SmoothStretch(p.Srv(), {}, "cam", broken, 0, 1, 25);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("in-between frames for cam: exit status"))
      << failed.error().message();
  EXPECT_TRUE(filesUnder(p.dir / "cache").empty());

  std::stop_source stopped;
  // Stopped before the call, so the outcome does not hang on timing.
  stopped.request_stop();
  auto cancelled = SmoothStretch(p.Srv(), stopped.get_token(), "cam", src, 0, 1, 25);
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(
      cancelled.error().message().starts_with("in-between frames for cam: context canceled"))
      << cancelled.error().message();
  EXPECT_TRUE(filesUnder(p.dir / "cache").empty());

  // A source id is a folder name inside the cache, never a way out of it.
  for (const char* id : {"../out", "..", "", "a/../.."}) {
    // An empty id would name the cache folder itself, and a/../.. climbs to the project folder
    // although it starts with a plain name.
    auto refused = SmoothStretch(p.Srv(), {}, id, src, 0, 1, 25);
    ASSERT_FALSE(refused) << id;
    EXPECT_TRUE(refused.error().message().find("is not inside the project's cache folder") !=
                std::string::npos)
        << refused.error().message();
  }
  EXPECT_FALSE(fs::exists(p.dir / "out"));
}

}  // namespace
}  // namespace tulvo::finish
