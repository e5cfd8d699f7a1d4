/*
 * Checks that errors keep their parts through wrapping and that Result tells a value from a
 * failure. The wrapping tests build an error, put it inside one or two others, and read the
 * outermost, since that is the one a caller gets.
 */
#include "internal/errs/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tulvo::errs {
namespace {

TEST(Error, KeepsOperationPathAndCause) {
  // The system's wording differs between platforms, so the message is compared with cause() and
  // not with a fixed text.
  Error e =
      Error::System("open", "/tmp/x", std::make_error_code(std::errc::no_such_file_or_directory));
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

TEST(Error, KindReasonAndBatchIndexSurviveWrapping) {
  Error plain("broke");
  EXPECT_EQ(plain.kind(), Kind::internal);
  EXPECT_EQ(plain.reason(), "");
  EXPECT_EQ(plain.batchIndex(), std::nullopt);

  Error refused =
      AtBatchIndex(WithReason(Hinted(Error(Kind::refused, "busy"), "wait"), "drafting"), 2);
  // The inner wrap has no path and prints "apply: busy"; the outer one takes that whole text as
  // its cause, which gives "edit t1: apply: busy".
  Error wrapped("edit", "t1", Error("apply", "", refused));
  EXPECT_EQ(wrapped.kind(), Kind::refused);
  EXPECT_EQ(wrapped.reason(), "drafting");
  EXPECT_EQ(wrapped.batchIndex(), 2);
  EXPECT_EQ(HintOf(wrapped), "wait");
  EXPECT_EQ(wrapped.message(), "edit t1: apply: busy");
  // Index 0 is a real place, distinct from no index, and it replaces the 2 carried over from the
  // cause.
  EXPECT_EQ(AtBatchIndex(wrapped, 0).batchIndex(), 0);
}

TEST(Error, ASystemErrorIsNotFoundOnlyForAMissingFile) {
  struct Case {
    std::errc errc;
    Kind kind;
  };
  for (const Case& c : {Case{std::errc::no_such_file_or_directory, Kind::notFound},
                        Case{std::errc::permission_denied, Kind::io},
                        Case{std::errc::no_space_on_device, Kind::io}}) {
    Error e = Error::System("open", "/x", std::make_error_code(c.errc));
    EXPECT_EQ(e.kind(), c.kind) << e.message();
    EXPECT_EQ(e.code(), c.errc) << "the system error stays available";
  }
  // ENOENT in the system category is another code than the generic one above; it still matches
  // because System compares it with a std::errc condition, not code to code.
  Error fromErrno = Error::System("open", "/x", std::error_code(ENOENT, std::system_category()));
  EXPECT_EQ(fromErrno.kind(), Kind::notFound);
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
