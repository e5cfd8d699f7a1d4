/*
 * Runs uploads against temporary folders, with bodies fed from strings or from a callback that
 * fails midway. The checks look at folder listings as well as returned paths, so a leftover
 * temporary file would be noticed. They cover the naming rules, reuse of equal files, cleaning up
 * after errors, and deletion that depends on the mark SaveUpload returned.
 */
#include "internal/server/projects/uploads.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "internal/testdir/testdir.h"

namespace tulvo::projects {
namespace {

namespace fs = std::filesystem;

// A body that hands out the text in pieces of up to n bytes and then gives 0. Text and position
// are held by shared pointers, so copies of the function carry on from the same place.
UploadBody bytes(std::string text) {
  auto at = std::make_shared<std::size_t>(0);
  auto held = std::make_shared<std::string>(std::move(text));
  return [=](char* buf, std::size_t n) -> errs::Result<std::size_t> {
    // At the end nothing is left, so k is 0, which SaveUpload takes as the end of the body.
    std::size_t k = std::min(n, held->size() - *at);
    std::memcpy(buf, held->data() + *at, k);
    *at += k;
    return k;
  };
}

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sorted because a directory's order is unspecified. Names that start with a dot are listed too,
// so a forgotten ".upload-" file would show.
std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(UploadName, KeepsWhatFollowsTheLastSeparatorOfEitherKind) {
  struct Case {
    const char* sent;
    const char* name;
  };
  // Backslashes count on every platform, as the sender may be on Windows. The last two rows give
  // names that are no use as files; refusing them is left to SaveUpload.
  for (const Case& c : std::vector<Case>{{"clip.mov", "clip.mov"},
                                         {"../../x.mov", "x.mov"},
                                         {"C:\\Users\\me\\..\\y.mov", "y.mov"},
                                         {"a/b\\c/", ""},
                                         {"..", ".."}})
    EXPECT_EQ(UploadName(c.sent), c.name) << c.sent;
}

TEST(SaveUpload, ReusesTheSameBytesAndTakesTheNextFreeNameForOthers) {
  testdir::TempDir tmp;
  const std::string media = tmp / "Media";
  fs::create_directories(media);
  struct Step {
    const char* name;
    const char* body;
    const char* saved;
  };
  // The steps build on one folder. In the fifth, "two" differs from clip.mov but equals "clip
  // 2.mov", so that file is reused and no fourth clip appears.
  for (const Step& s : std::vector<Step>{{"clip.mov", "one", "clip.mov"},
                                         {"clip.mov", "one", "clip.mov"},
                                         {"clip.mov", "two", "clip 2.mov"},
                                         {"clip.mov", "three", "clip 3.mov"},
                                         {"clip.mov", "two", "clip 2.mov"},
                                         {"noext", "a", "noext"},
                                         {"noext", "b", "noext 2"}}) {
    auto saved = SaveUpload(media, s.name, bytes(s.body));
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(saved->path, media + "/" + s.saved);
    EXPECT_EQ(read(saved->path), s.body);
  }
  // Seven uploads leave five files: two were reused, and their temporary files are gone.
  EXPECT_EQ(names(media),
            (std::vector<std::string>{"clip 2.mov", "clip 3.mov", "clip.mov", "noext", "noext 2"}));
  struct stat st {};
  ASSERT_EQ(::stat((media + "/clip.mov").c_str(), &st), 0);
  // Shows that the temporary file's private mode didn't survive the save.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(SaveUpload, RefusesNamesThatAreNoFileAndLeavesNothingBehindOnAFailure) {
  testdir::TempDir tmp;
  const std::string media = tmp / "Media";
  fs::create_directories(media);
  for (const char* name : {"", ".", "..", "a/b.mov", "a\\b.mov"}) {
    auto saved = SaveUpload(media, name, bytes("x"));
    EXPECT_FALSE(saved) << name;
  }
  // Gives one byte first, so the temporary file already has content when the second call fails.
  // The counter lives in the lambda, which is why it is mutable.
  UploadBody broken = [calls = 0](char* buf, std::size_t) mutable -> errs::Result<std::size_t> {
    if (calls++ == 0) {
      buf[0] = 'x';
      return std::size_t{1};
    }
    return errs::Error(errs::Kind::invalid, "the multipart body ends in the middle of a part");
  };
  auto saved = SaveUpload(media, "cut.mov", broken);
  ASSERT_FALSE(saved);
  // The body's own error must come through unchanged.
  EXPECT_EQ(saved.error().message(), "the multipart body ends in the middle of a part");
  EXPECT_TRUE(names(media).empty());
  // The refused names wrote nothing beside the Media folder either.
  EXPECT_EQ(names(tmp.path), (std::vector<std::string>{"Media"}));
}

TEST(DropUpload, RemovesOnlyTheFileTheUploadWroteWhileItStillHoldsTheName) {
  testdir::TempDir tmp;
  const std::string media = tmp / "Media";
  fs::create_directories(media);
  std::ofstream(media + "/there.mov", std::ios::binary) << "before";
  auto reused = SaveUpload(media, "there.mov", bytes("before"));
  ASSERT_TRUE(reused);
  // The empty mark is what keeps DropUpload from deleting a file the artist already had.
  EXPECT_EQ(reused->wrote, "") << "a file that was there before is no upload's own";

  auto fresh = SaveUpload(media, "noise.mov", bytes("noise"));
  ASSERT_TRUE(fresh);
  // The mark was taken from the temporary file, so equality shows that the rename kept inode, size
  // and time.
  EXPECT_EQ(fresh->wrote, MarkOf(fresh->path));
  auto replaced = SaveUpload(media, "swapped.mov", bytes("first"));
  ASSERT_TRUE(replaced);
  // The artist's own file put in its place since.
  fs::remove(replaced->path);
  // The new content has 12 bytes against the upload's 5, so the marks differ even if the file
  // system hands out the same inode again.
  std::ofstream(replaced->path, std::ios::binary) << "the artist's";

  EXPECT_TRUE(DropUpload(fresh->path, fresh->wrote));
  EXPECT_FALSE(DropUpload(replaced->path, replaced->wrote));
  // A missing path has an empty mark, which can't equal the one kept, so a second call does no
  // harm.
  EXPECT_FALSE(DropUpload(fresh->path, fresh->wrote)) << "gone already";
  EXPECT_EQ(names(media), (std::vector<std::string>{"swapped.mov", "there.mov"}));
  EXPECT_EQ(read(replaced->path), "the artist's");
}

TEST(SameBytes, HoldsOnlyForRegularFilesWithEqualBytes) {
  testdir::TempDir tmp;
  // Returns the path it wrote, so a file can be made right in the call that compares it.
  auto write = [&](const char* name, const std::string& body) {
    std::ofstream(tmp / name, std::ios::binary) << body;
    return tmp / name;
  };
  // 200000 bytes are three full blocks of 65536 and a short one. The changed byte at 150000 sits
  // in the third, so the comparison must go on past the first block to find it.
  const std::string big(200000, 'q');
  std::string otherBig = big;
  otherBig[150000] = 'r';
  EXPECT_TRUE(SameBytes(write("a", big), write("b", big)));
  EXPECT_FALSE(SameBytes(write("c", big), write("d", otherBig)));
  EXPECT_FALSE(SameBytes(write("e", "ab"), write("f", "abc")));
  EXPECT_FALSE(SameBytes(tmp / "a", tmp / "missing"));
  // Nothing ever writes to this pipe, so opening it to read would hang the test; the file type has
  // to be checked beforehand.
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0644), 0);
  // An empty file and a pipe both report size 0, so the type alone tells them apart. The next line
  // swaps the order, because each side needs the check.
  EXPECT_FALSE(SameBytes(write("g", ""), tmp / "fifo"));
  EXPECT_FALSE(SameBytes(tmp / "fifo", tmp / "g"));
}

}  // namespace
}  // namespace tulvo::projects
