/*
 * Checks the three picture functions one at a time: naming references, reading them back from a
 * temporary folder, and decoding base64. The inputs mix valid entries with near misses, and the
 * expected lists show which are converted, which pass through unchanged, which are dropped and
 * which fail.
 */
#include "internal/server/agent/runs/thread_pictures.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"

namespace tulvo::runs {
namespace {

using testing::ElementsAre;

// Binary mode keeps the "\r\n" of the PNG bytes as it is on every platform. The folder must exist
// already, as ofstream makes none.
void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PicturesOut, NamesEachDataURLByRunIndexAndType) {
  std::map<std::string, std::string> refs;
  // The last three entries get no reference: one is a reference already, one has an upper-case
  // type and one is no image. The type "x.icon+z" loses its dot and plus, as ExtensionOf keeps
  // only file name characters.
  const std::vector<std::string> in{
      "data:image/png;base64,iVBORw0KGgo=", "data:image/jpeg;base64,/9j/4A==",
      "data:image/svg+xml;base64,PHN2Zy8+", "data:image/x.icon+z;base64,YWI=",
      "pictures/r1-101500-4.png",           "data:image/PNG;base64,YWI=",
      "data:text/plain;base64,YWI="};
  EXPECT_THAT(picturesOut("r7-101500", in, refs),
              ElementsAre("pictures/r7-101500-0.png", "pictures/r7-101500-1.jpg",
                          "pictures/r7-101500-2.svg", "pictures/r7-101500-3.xiconz",
                          "pictures/r1-101500-4.png",
                          "data:image/PNG;base64,YWI=", "data:text/plain;base64,YWI="));
  EXPECT_EQ(refs.size(), 4u);
  EXPECT_EQ(refs["pictures/r7-101500-1.jpg"], in[1]);
  std::map<std::string, std::string> none;
  EXPECT_TRUE(picturesOut("r7-101500", {}, none).empty());
}

TEST(PicturesIn, ReadsReferencesBackAndLeavesTheRest) {
  testdir::TempDir dir;
  std::filesystem::create_directory(dir / "pictures");
  put(dir / "pictures/r7-0.png", "\x89PNG\r\n\x1a\n");
  put(dir / "pictures/r7-1.jpg", "\xff\xd8\xff\xe0");
  put(dir / "pictures/r7-2.svg", "<svg/>");
  put(dir / "pictures/r7-3", "ab");
  // Lies outside pictures but exists, so "pictures/../secret.png" coming back unchanged shows that
  // the name was refused before any read.
  put(dir / "secret.png", "ab");
  // The length 19 counts the 17 characters before the NUL, the NUL and the "x"; without it the
  // string would end early and name a real file.
  const std::vector<std::string> in{"pictures/r7-0.png",
                                    "pictures/r7-1.jpg",
                                    "pictures/r7-2.svg",
                                    "pictures/r7-3",
                                    "pictures/gone-0.png",  // deleted: dropped
                                    "pictures/../secret.png",
                                    "pictures/sub/r7-0.png",
                                    std::string("pictures/r7-0.png\0x", 19),
                                    "pictures/",
                                    "data:image/png;base64,YWI="};
  testing::internal::CaptureStderr();
  const auto out = picturesIn(dir.path, in);
  const std::string log = testing::internal::GetCapturedStderr();
  // Ten entries give nine: the deleted picture is dropped, so the later results stand one place
  // ahead of their inputs. "pictures/r7-3" has no dot and gets an empty type.
  EXPECT_THAT(out,
              ElementsAre("data:image/png;base64,iVBORw0KGgo=", "data:image/jpeg;base64,/9j/4A==",
                          "data:image/svg+xml;base64,PHN2Zy8+", "data:image/;base64,YWI=", in[5],
                          in[6], in[7], in[8], in[9]));
  EXPECT_THAT(log, testing::HasSubstr("agent: a prompt's picture " + dir.path +
                                      "/pictures/gone-0.png can't be read"));
}

TEST(PictureBytes, StandardBase64AfterTheComma) {
  struct Case {
    std::string url;
    bool ok;
    std::string bytes;
  };
  const std::vector<Case> cases{
      {"data:image/jpeg;base64,/9j/4A==", true, "\xff\xd8\xff\xe0"},
      {"data:image/png;base64,iVBORw0KGgo=", true, "\x89PNG\r\n\x1a\n"},
      {"data:image/png;base64,", true, ""},
      {"data:image/png;base64,YWI", false, ""},       // no padding
      {"data:image/png;base64,Y=WI", false, ""},      // padding inside
      {"data:image/png;base64,_9j-4A==", false, ""},  // the URL alphabet
      {"data:image/png;base64,Y===", false, ""},
      {"data:image/png;base64", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto got = PictureBytes(c.url);
    ASSERT_EQ(got.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*got, c.bytes);
    }
  }
}

}  // namespace
}  // namespace tulvo::runs
