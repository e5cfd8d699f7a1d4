/*
 * Checks ReadAhead against a real pipe, counting how many frames its thread has pulled out by
 * asking the kernel how many bytes remain. Each Pipe is declared before its ReadAhead, so the
 * reader is joined before the descriptors close. A test must leave the thread waiting at a
 * hand-over or close the write end, or that join would hang.
 */
#include "internal/server/picture/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "internal/osproc/fd.h"

namespace tulvo::picture {
namespace {

// Ten frames are 40960 bytes, which fit the 64 KiB a Linux pipe holds by default, so write returns
// even before anyone reads.
constexpr size_t kFrame = 4096;

struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    in.reset(ends[0]);
    out.reset(ends[1]);
  }
  // Frames numbered from first, each filled with its number.
  void write(int first, int n) {
    for (int i = first; i < first + n; ++i) {
      const std::vector<uint8_t> f(kFrame, uint8_t(i));
      ASSERT_EQ(::write(out.get(), f.data(), f.size()), ssize_t(kFrame));
    }
  }
  // Frames taken out of the pipe: once want are (or 2 s passed), what
  // 100 ms more bring.
  int taken(int written, int want) {
    auto count = [&] {
      int left = 0;
      EXPECT_EQ(::ioctl(in.get(), FIONREAD, &left), 0);
      // With 10 frames written and 28672 bytes left, 3 were taken; a frame read in part counts as
      // taken, since the division rounds down.
      return written - left / int(kFrame);
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (count() < want && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The extra wait gives a thread that reads too far time to show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return count();
  }
  osproc::Fd in, out;
};

TEST(ReadAhead, DepthFallsToOneAbove128MiB) {
  EXPECT_EQ(AheadDepth(size_t(4096) * 2160 * 8), 2) << "a 4K frame in 16 bits";
  EXPECT_EQ(AheadDepth(size_t(128) << 20), 2);
  EXPECT_EQ(AheadDepth((size_t(128) << 20) + 1), 1);
}

TEST(ReadAhead, HoldsDepthFramesBeyondTheOneInUse) {
  for (int depth : {1, 2}) {
    Pipe p;
    p.write(0, 10);
    ReadAhead ahead(p.in.get(), kFrame, depth);
    std::vector<uint8_t> raw;
    ASSERT_TRUE(ahead.Next(raw));
    EXPECT_EQ(raw.size(), kFrame);
    EXPECT_EQ(raw[0], 0);
    // One frame in use plus depth ahead: at depth 2, frame 0 is in raw and frames 1 and 2 have
    // left the pipe.
    EXPECT_EQ(p.taken(10, 1 + depth), 1 + depth) << "depth " << depth;
    ASSERT_TRUE(ahead.Next(raw));
    EXPECT_EQ(raw[kFrame - 1], 1);
    EXPECT_EQ(p.taken(10, 2 + depth), 2 + depth) << "depth " << depth;
    p.out.reset();
  }
}

TEST(ReadAhead, FramesInOrderThenHowTheStreamEnded) {
  struct Case {
    const char* name;
    size_t tail;  // bytes of a last, cut frame
    std::string ending;
  };
  for (const Case& k : {Case{"whole frames", 0, "end of file"},
                        Case{"a cut frame", 100, "unexpected end of file"}}) {
    Pipe p;
    ReadAhead ahead(p.in.get(), kFrame, 2);
    p.write(0, 5);
    const std::string cut(k.tail, 'x');
    ASSERT_EQ(::write(p.out.get(), cut.data(), cut.size()), ssize_t(cut.size()));
    p.out.reset();
    std::vector<uint8_t> raw;
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(ahead.Next(raw)) << k.name;
      EXPECT_EQ(raw[kFrame / 2], i) << k.name;
    }
    errs::Status end = ahead.Next(raw);
    ASSERT_FALSE(end) << k.name;
    EXPECT_EQ(end.error().message(), k.ending) << k.name;
    // Asking past the end repeats the same error instead of blocking.
    EXPECT_EQ(ahead.Next(raw).error().message(), end.error().message()) << k.name;
  }
}

TEST(ReadAhead, QuitEndsATaskWaitingToHandOver) {
  Pipe p;
  p.write(0, 8);
  auto ahead = std::make_unique<ReadAhead>(p.in.get(), kFrame, 2);
  EXPECT_EQ(p.taken(8, 2), 2);
  ahead->Quit();
  ahead.reset();  // joins: nothing more is read, and the writer still lives
  EXPECT_EQ(p.taken(8, 2), 2);
}

}  // namespace
}  // namespace tulvo::picture
