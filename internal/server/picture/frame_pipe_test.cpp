/*
 * Runs FFmpeg through FramePipe and checks how an encode ends: with an error when the output can't
 * be opened, with a file when the frames are taken, and early when a Limit runs out. EncodeArgs
 * makes the arguments, Write feeds raw frames and Finish gives the outcome.
 */
#include "internal/server/picture/frame_pipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "internal/testdir/testdir.h"

namespace tulvo::picture {
namespace {

using namespace std::chrono_literals;

TEST(FramePipe, AnEncodeThatFailsSaysWhyAndWritesIntoItFailInsteadOfKilling) {
  testdir::TempDir dir;
  auto pipe = FramePipe::Start(
      {}, EncodeArgs({.W = 16, .H = 16, .FPS = 25, .Out = dir.path + "/no/such/folder/x.mp4"}));
  ASSERT_TRUE(pipe) << pipe.error().message();
  // Three bytes for each of 16 × 16 pixels: 768 bytes a frame.
  std::vector<uint8_t> frame(16 * 16 * 3, 128);
  errs::Status wrote;
  // FFmpeg gives up on its output; the writes then fail rather than raise
  // SIGPIPE in the backend.
  const auto by = std::chrono::steady_clock::now() + 20s;
  while (wrote && std::chrono::steady_clock::now() < by) wrote = (*pipe)->Write(frame);
  EXPECT_FALSE(wrote);
  errs::Status st = (*pipe)->Finish();
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("exit status"), std::string::npos) << st.error().message();
  EXPECT_NE(st.error().message().find("x.mp4"), std::string::npos) << st.error().message();
}

TEST(FramePipe, FramesBecomeAFileAndALimitStopsTheEncode) {
  testdir::TempDir dir;
  const std::string out = dir.path + "/x.mp4";
  auto pipe = FramePipe::Start(
      {}, EncodeArgs({.W = 16, .H = 16, .FPS = 25, .GOP = 6, .NoB = true, .Out = out}));
  ASSERT_TRUE(pipe);
  std::vector<uint8_t> frame(16 * 16 * 3, 200);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE((*pipe)->Write(frame));
  ASSERT_TRUE((*pipe)->Finish());
  EXPECT_GT(std::filesystem::file_size(out), 0u);

  Limit limit({}, 200ms);
  auto held = FramePipe::Start(limit.Token(), EncodeArgs({.W = 16, .H = 16, .Out = out}));
  ASSERT_TRUE(held);
  // Twice the limit, so its timer has had time to fire before Passed is asked.
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(limit.Passed());
  EXPECT_FALSE((*held)->Finish()) << "FFmpeg was stopped at the limit";

  std::stop_source caller;
  // An hour can't pass within the test, so the stop seen below is the caller's and Passed has to
  // stay false.
  Limit asked(caller.get_token(), 1h);
  caller.request_stop();
  EXPECT_TRUE(asked.Token().stop_requested());
  EXPECT_FALSE(asked.Passed());
}

}  // namespace
}  // namespace tulvo::picture
