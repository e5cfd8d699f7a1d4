/*
 * Runs the reader over bodies held in memory and cut into pieces of a chosen size, since the hard
 * cases are delimiters and heads split between reads. pieces makes the source and readAll drives
 * Next and Read in the order a caller would, returning the parts or the first error. The tests
 * cover whole bodies, skipped parts, file name forms and broken bodies, and the last one checks
 * MultipartBoundary by itself.
 */
#include "internal/server/http/multipart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tulvo::server {
namespace {

// A source that hands the body over in pieces of at most step bytes.
MultipartReader::Source pieces(std::string body, std::size_t step) {
  // Held by shared pointers because a std::function may be copied: copies share one position, and
  // the const lambda can still move it.
  auto at = std::make_shared<std::size_t>(0);
  auto text = std::make_shared<std::string>(std::move(body));
  return [=](char* buf, std::size_t n) -> errs::Result<std::size_t> {
    // Once the text is used up the third term is 0, which is how the source reports its end.
    std::size_t k = std::min({n, step, text->size() - *at});
    std::memcpy(buf, text->data() + *at, k);
    *at += k;
    return k;
  };
}

struct Got {
  std::string name, filename, type, body;
};

// Every part of the body, or the first error's text.
errs::Result<std::vector<Got>> readAll(const std::string& body, std::size_t step,
                                       std::uint64_t cap = MultipartReader::kPartCap) {
  MultipartReader r("XyZ", pieces(body, step), cap);
  std::vector<Got> out;
  for (;;) {
    auto part = r.Next();
    if (!part) return part.error();
    if (!*part) return out;
    Got g{(*part)->name, (*part)->filename, (*part)->type, ""};
    // Smaller than most bodies here, so a part takes several Reads and their pieces must join
    // without loss.
    char buf[7];
    for (;;) {
      auto n = r.Read(buf, sizeof buf);
      if (!n) return n.error();
      if (*n == 0) break;
      g.body.append(buf, *n);
    }
    out.push_back(g);
  }
}

// The first body holds two near misses: "--XyY" differs from the delimiter in its last byte, and
// "--Xy" stops one short just before the real one. The boundary after it is followed by blanks.
// The second part has a lower-case header name, an unquoted field name and an empty body, whose
// line break belongs to the delimiter.
const std::string kTwo =
    "preamble to skip\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"l'\\\"Take\\\" 2 東京.mov\"\r\n"
    "Content-Type: video/quicktime\r\n"
    "\r\n"
    "ab\r\n--XyY and \r\n--Xy"
    "\r\n--XyZ  \r\n"
    "content-disposition: form-data; name=note\r\n"
    "\r\n"
    "\r\n"
    "--XyZ--\r\n"
    "epilogue";

TEST(MultipartReader, ReadsPartsWhateverSizeThePiecesArrive) {
  // The delimiter for XyZ is 7 bytes, so steps 1, 2 and 5 split it between reads, while the
  // largest step delivers the body at once.
  for (std::size_t step : {1u, 2u, 5u, 64u << 10}) {
    auto parts = readAll(kTwo, step);
    ASSERT_TRUE(parts) << step << ": " << parts.error().message();
    ASSERT_EQ(parts->size(), 2u) << step;
    EXPECT_EQ((*parts)[0].name, "file");
    EXPECT_EQ((*parts)[0].filename, "l'\"Take\" 2 東京.mov");
    EXPECT_EQ((*parts)[0].type, "video/quicktime");
    // Near misses of the delimiter are the part's own bytes.
    EXPECT_EQ((*parts)[0].body, "ab\r\n--XyY and \r\n--Xy") << step;
    EXPECT_EQ((*parts)[1].name, "note");
    EXPECT_EQ((*parts)[1].body, "");
  }
}

TEST(MultipartReader, SkipsUnreadBodiesAndTakesTheExtendedFileName) {
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=a\r\n\r\n" + std::string(200000, 'x') +
      "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"plain.mov\"; "
      "filename*=UTF-8''%E6%9D%B1%E4%BA%AC.mov\r\n\r\nyz\r\n--XyZ--";
  // The first body is longer than several of the reader's chunks, so skipping it also makes fill
  // drop taken bytes from the front of its buffer.
  MultipartReader r("XyZ", pieces(body, 3000));
  auto first = r.Next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->name, "a");
  auto second = r.Next();
  ASSERT_TRUE(second && *second) << (second ? "" : second.error().message());
  EXPECT_EQ((*second)->filename, "東京.mov");
  char buf[8];
  auto n = r.Read(buf, sizeof buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "yz");
  // The second part's closing 0 was not read, so Next has to take the delimiter itself before it
  // sees the closing "--".
  auto end = r.Next();
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

// In one value, the backslashes before "f" and "a" stay, while those before the quotes are
// removed.
TEST(MultipartReader, KeepsBackslashesThatEscapeNothing) {
  auto parts = readAll(
      "--XyZ\r\nContent-Disposition: form-data; name=file; filename=\"C:\\films\\a "
      "\\\"b\\\".mov\"\r\n"
      "\r\nz\r\n--XyZ--",
      9);
  ASSERT_TRUE(parts) << parts.error().message();
  EXPECT_EQ((*parts)[0].name, "file");
  EXPECT_EQ((*parts)[0].filename, "C:\\films\\a \"b\".mov");
}

// Each body breaks at another stage of the reader, and the exact message shows which check caught
// it.
TEST(MultipartReader, RefusesBrokenBodies) {
  const std::string head = "--XyZ\r\nContent-Disposition: form-data; name=file\r\n\r\n";
  struct Case {
    const char* what;
    std::string body;
    std::uint64_t cap;
    const char* error;
  };
  for (const Case& c : std::vector<Case>{
           {"no boundary at all", "just text", MultipartReader::kPartCap,
            "the multipart body holds no part"},
           {"cut in a part", head + "abcdef", MultipartReader::kPartCap,
            "the multipart body ends in the middle of a part"},
           {"cut in a head", "--XyZ\r\nContent-Disposition: form", MultipartReader::kPartCap,
            "the multipart body ends in a part's head"},
           {"no closing boundary", head + "ab\r\n--XyZ", MultipartReader::kPartCap,
            "the multipart body ends before its last boundary"},
           {"junk after a boundary", head + "ab\r\n--XyZjunk\r\n", MultipartReader::kPartCap,
            "a part's boundary line is broken"},
           {"a head line without a name", "--XyZ\r\nno colon here\r\n\r\nab\r\n--XyZ--",
            MultipartReader::kPartCap, "a part's head has a line without a name"},
           {"a head too large", "--XyZ\r\nX: " + std::string(MultipartReader::kHeadCap, 'h'),
            MultipartReader::kPartCap, "a part's head is too large"},
           {"a part past the cap", head + "abcdefgh\r\n--XyZ--", 7,
            "a part is larger than 7 bytes"},
       }) {
    // The same body must fail with the same message whether it comes byte by byte or in large
    // pieces.
    for (std::size_t step : {1u, 4096u}) {
      auto parts = readAll(c.body, step, c.cap);
      ASSERT_FALSE(parts) << c.what;
      EXPECT_EQ(parts.error().message(), c.error) << c.what << " in pieces of " << step;
      EXPECT_EQ(parts.error().kind(), errs::Kind::invalid);
    }
  }
  // A part of exactly the cap is whole.
  auto exact = readAll(head + "abcdefg\r\n--XyZ--", 3, 7);
  ASSERT_TRUE(exact);
  EXPECT_EQ((*exact)[0].body, "abcdefg");
}

// Type and parameter names match in any case, and a quoted boundary keeps its semicolon. A missing
// boundary, an empty one and a type that is not multipart are refused.
TEST(MultipartBoundary, TakesTheBoundaryOfMultipartTypesOnly) {
  struct Case {
    const char* type;
    const char* boundary;  // null: refused
  };
  for (const Case& c : std::vector<Case>{
           {"multipart/form-data; boundary=----abc123", "----abc123"},
           {"Multipart/Form-Data; charset=utf-8; BOUNDARY=\"a b;c\"", "a b;c"},
           {"multipart/form-data", nullptr},
           {"multipart/form-data; boundary=\"\"", nullptr},
           {"application/json; boundary=x", nullptr},
       }) {
    auto b = MultipartBoundary(c.type);
    if (!c.boundary) {
      EXPECT_FALSE(b) << c.type;
      continue;
    }
    ASSERT_TRUE(b) << c.type;
    EXPECT_EQ(*b, c.boundary);
  }
}

}  // namespace
}  // namespace tulvo::server
