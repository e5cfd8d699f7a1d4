#include "internal/runtime/file_sum.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "internal/testdir/file_bytes.h"
#include "internal/testdir/testdir.h"

namespace tulvo::runtime {
namespace {

std::string bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 2654435761u) >> 13);
  return s;
}

// The file written in uneven pieces while the reader follows, after a
// prefix kept from before: the digest is the whole file's.
TEST(FileSum, FollowsTheWriterToTheWholeFilesDigest) {
  testdir::TempDir t;
  const std::string path = t / "part";
  const std::string want = bytes((3 << 20) + 12345);
  for (size_t held : {size_t(0), size_t(1000), want.size()}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << want.substr(0, held);
    FileSum sum(path, int64_t(held));
    const int f = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(f, 0);
    for (size_t at = held, step = 1; at < want.size(); at += step, step = step * 3 + 7) {
      step = std::min(step, want.size() - at);
      ASSERT_EQ(::write(f, want.data() + at, step), ssize_t(step));
      sum.Grew(int64_t(at + step));
    }
    ::close(f);
    auto hex = sum.Hex(int64_t(want.size()));
    ASSERT_TRUE(hex) << hex.error().message();
    EXPECT_EQ(*hex, testdir::Sha256Hex(want)) << "held " << held;
  }
}

TEST(FileSum, AFileThatCannotBeReadOrIsShortIsAnErrorAndAnUnfinishedOneEnds) {
  testdir::TempDir t;
  EXPECT_EQ(FileSum(t / "none", 0).Hex(10).error().kind(), errs::Kind::notFound);

  const std::string path = t / "short";
  std::ofstream(path, std::ios::binary) << "abc";
  auto shortOne = FileSum(path, 3).Hex(5);
  ASSERT_FALSE(shortOne);
  EXPECT_EQ(shortOne.error().kind(), errs::Kind::io);

  // A download that stops partway never asks for the digest: the reader,
  // waiting for more, ends with it.
  FileSum waiting(path, 3);
}

}  // namespace
}  // namespace tulvo::runtime
