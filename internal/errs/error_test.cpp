#include "internal/errs/error.h"

#include <gtest/gtest.h>

namespace tulvo::errs {
namespace {

TEST(Error, KeepsOperationPathAndCause) {
  Error e = Error::System("open", "/tmp/x", std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(e.op(), "open");
  EXPECT_EQ(e.path(), "/tmp/x");
  EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(e.message(), "open /tmp/x: " + e.cause());
  Error wrapped("read", "/tmp/y", Error("bad bytes"));
  EXPECT_EQ(wrapped.message(), "read /tmp/y: bad bytes");
  EXPECT_EQ(Error("plain").message(), "plain");
}

TEST(Error, HintSurvivesWrapping) {
  Error plain("no track V9");
  EXPECT_EQ(HintOf(plain), "");
  Error hinted = Hinted(plain, "add one");
  EXPECT_EQ(HintOf(hinted), "add one");
  EXPECT_EQ(hinted.message(), "no track V9");
  EXPECT_EQ(HintOf(Error("apply", "", hinted)), "add one");
}

TEST(Result, HoldsValueOrError) {
  Result<int> good = 4;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  Result<int> bad = Error("no");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "no");
  Status fine;
  EXPECT_TRUE(fine.ok());
  Status failed = Error("broke");
  EXPECT_EQ(failed.error().message(), "broke");
}

}  // namespace
}  // namespace tulvo::errs
