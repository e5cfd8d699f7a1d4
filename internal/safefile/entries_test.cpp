/*
 * Checks the listing against real files in a temporary folder, then against a missing one.
 */
#include "internal/safefile/entries.h"

#include <fstream>

#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"

namespace tulvo::safefile {
namespace {

TEST(SortedEntries, ByteOrderOfNamesAndAFolderThatIsNotThere) {
  testdir::TempDir dir;
  for (const char* name : {"b", "B", "a.txt", "Ä", "_"}) std::ofstream(dir / name) << "x";
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& e : SortedEntries(dir.path, ec)) names.push_back(e.path().filename().string());
  EXPECT_FALSE(ec);
  // B (0x42) comes before _ (0x5F) and a (0x61); Ä starts with 0xC3 in UTF-8, past all of ASCII,
  // so it is last.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "_", "a.txt", "b", "Ä"}));

  EXPECT_TRUE(SortedEntries(dir / "none", ec).empty());
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace tulvo::safefile
