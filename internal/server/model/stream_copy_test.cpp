#include "internal/server/model/stream_copy.h"

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::model {
namespace {

using namespace std::chrono_literals;

// The body of one chunk of the chunked coding, which must be all of the
// bytes; empty with a failure when they are not one chunk.
std::string chunkBody(std::string_view bytes) {
  const auto line = bytes.find("\r\n");
  if (line == 0 || line == std::string_view::npos || bytes[0] == '0') {
    ADD_FAILURE() << "no size line of its own: " << bytes.substr(0, 20);
    return "";
  }
  const std::size_t size = std::stoul(std::string(bytes.substr(0, line)), nullptr, 16);
  if (bytes.size() != line + 2 + size + 2 || !bytes.ends_with("\r\n")) {
    ADD_FAILURE() << "a size of " << size << " in " << bytes.size() << " bytes";
    return "";
  }
  return std::string(bytes.substr(line + 2, size));
}

TEST(StreamCopy, WritesWhatWasPutInOrderAsChunksAndHoldsNoMoreThanItsBound) {
  constexpr std::size_t kMost = 1000, kPiece = 300;
  std::string taken;
  std::atomic<std::size_t> takenSize{0};
  StreamCopy b(
      [&](std::string_view bytes) {
        std::this_thread::sleep_for(100us);  // a taker slower than the putter
        taken += chunkBody(bytes);
        takenSize = taken.size();
        return true;
      },
      kMost);
  std::string put;
  for (int i = 0; i < 200; ++i) {
    const std::string piece = std::to_string(i) + ":" + std::string(kPiece, char('a' + i % 26));
    ASSERT_TRUE(b.Put(piece));
    put += piece;
    // Held: one buffer being filled and one being taken, neither past the
    // bound.
    EXPECT_LE(put.size() - takenSize, 2 * kMost) << "after piece " << i;
  }
  ASSERT_TRUE(b.Put(std::string(3 * kMost, 'z'))) << "a put past the bound goes alone";
  put += std::string(3 * kMost, 'z');
  EXPECT_TRUE(b.Finish({}));
  EXPECT_EQ(taken, put);
}

// The bytes of a chunked stream that ends with its last chunk; a failure
// when it doesn't end there.
std::string dechunked(std::string_view stream) {
  std::string out;
  for (;;) {
    const auto line = stream.find("\r\n");
    if (line == 0 || line == std::string_view::npos) {
      ADD_FAILURE() << "no size line at: " << stream.substr(0, 20);
      return out;
    }
    const std::size_t size = std::stoul(std::string(stream.substr(0, line)), nullptr, 16);
    stream.remove_prefix(line + 2);
    if (size == 0) {
      EXPECT_EQ(stream, "\r\n") << "the end is not last";
      return out;
    }
    if (stream.size() < size + 2 || stream.substr(size, 2) != "\r\n") {
      ADD_FAILURE() << "a chunk of " << size << " cut short";
      return out;
    }
    out += stream.substr(0, size);
    stream.remove_prefix(size + 2);
  }
}

TEST(StreamCopy, TheEndLeavesOnceAfterAllThatWasPut) {
  constexpr std::string_view kEnd = "0\r\n\r\n";
  struct one {
    const char* name;
    std::vector<std::string> puts;
    bool slow;     // a taker slower than the putter, so the last chunk waits for the end
    bool written;  // the finish comes once the first write went out
  } cases[] = {
      {"nothing put", {}, false, false},
      {"one put", {"abc"}, false, false},
      {"one put, written before the finish", {"abc"}, false, true},
      {"many puts", {"a", "bc", std::string(700, 'd'), "e", "fg"}, true, false},
  };
  for (const one& c : cases) {
    std::vector<std::string> writes;
    std::promise<void> wrote;
    StreamCopy b(
        [&](std::string_view bytes) {
          if (c.slow) std::this_thread::sleep_for(1ms);
          writes.emplace_back(bytes);
          if (writes.size() == 1) wrote.set_value();
          return true;
        },
        1000);
    std::string put;
    for (const auto& p : c.puts) {
      ASSERT_TRUE(b.Put(p)) << c.name;
      put += p;
    }
    if (c.written) wrote.get_future().wait();
    EXPECT_TRUE(b.Finish(kEnd)) << c.name;
    EXPECT_TRUE(b.Finish(kEnd)) << c.name << ": a second finish writes nothing";
    std::string all;
    for (const auto& w : writes) all += w;
    EXPECT_EQ(dechunked(all), put) << c.name;
  }
}

TEST(StreamCopy, ATakerThatFailsEndsThePutting) {
  int calls = 0;
  StreamCopy b(
      [&](std::string_view) {
        ++calls;
        return false;
      },
      64);
  EXPECT_TRUE(b.Put("first"));
  bool refused = false;
  for (int i = 0; i < 1000 && !refused; ++i) {
    refused = !b.Put(std::to_string(i) + std::string(64, 'x'));
    if (!refused) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(refused) << "a put after the failure is refused";
  EXPECT_FALSE(b.Finish("0\r\n\r\n"));
  EXPECT_EQ(calls, 1) << "nothing is taken after a failure, nor the end";
}

TEST(StreamCopy, TheStopEndsAWaitForRoom) {
  std::promise<void> release, inTake;
  std::shared_future<void> released = release.get_future().share();
  std::stop_source stop;
  std::string taken;
  bool first = true;
  StreamCopy b(
      [&](std::string_view bytes) {
        if (std::exchange(first, false)) inTake.set_value();
        released.wait();
        taken += chunkBody(bytes);
        return true;
      },
      10, stop.get_token());
  ASSERT_TRUE(b.Put("0123456789"));
  inTake.get_future().wait();
  ASSERT_TRUE(b.Put("abcdefghij")) << "the other buffer takes one more";
  // Full now: this put waits for room until the stop.
  auto later = std::async(std::launch::async, [&] { return b.Put("never"); });
  stop.request_stop();
  EXPECT_FALSE(later.get());
  release.set_value();
  EXPECT_TRUE(b.Finish({}));
  EXPECT_EQ(taken, "0123456789abcdefghij");
}

}  // namespace
}  // namespace tulvo::model
