/*
 * Checks line cutting, the wording of a failed run and file arguments, using small inputs and a
 * shell command in place of FFmpeg.
 */
#include "internal/project/ff_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tulvo::project {
namespace {

using ::testing::ElementsAre;

TEST(Lines, CutsBlocksIntoLinesAndPassesOverLongOnes) {
  std::vector<std::string> got;
  Lines lines(8, [&](std::string_view l) { got.emplace_back(l); });
  // The blocks break inside "two" and inside the long line, so state must last between calls. The
  // long line is dropped up to its line end, and the empty line is kept.
  lines("one\r\ntw");
  lines("o\nthis one is far too long");
  lines(" still\nthree\n\nlast");
  lines.Finish();
  EXPECT_THAT(got, ElementsAre("one", "two", "three", "", "last"));
}

TEST(Streamed, AFailureEndsWithTheLastOfWhatTheProgramSaid) {
  std::string out;
  // Trimming takes the last space and line end off first; the 300 bytes kept are then 289 x's and
  // the 11 of " the reason".
  errs::Status st = Streamed(
      {}, std::chrono::seconds(10), "sh",
      {"-c",
       "echo partial; head -c 1000 /dev/zero | tr '\\0' x >&2; echo ' the reason ' >&2; exit 2"},
      [&](std::string_view b) { out.append(b); }, nullptr);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(out, "partial\n");
  const std::string msg = st.error().message();
  EXPECT_TRUE(msg.starts_with("exit status 2: xxx")) << msg;
  EXPECT_TRUE(msg.ends_with("xx the reason")) << msg;
  EXPECT_EQ(msg.size(), std::string("exit status 2: ").size() + 300);
}

TEST(FileArg, NamesTheAbsolutePathForTheFileProtocol) {
  EXPECT_EQ(FileArg("/a/b/../c.mov"), "file:/a/c.mov");
  EXPECT_TRUE(FileArg("-i.mov").starts_with("file:/")) << FileArg("-i.mov");
}

}  // namespace
}  // namespace tulvo::project
