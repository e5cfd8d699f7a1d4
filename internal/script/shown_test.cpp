/*
 * Fills a temporary work folder and checks which files come back as pictures, in what order, and
 * when the data is set.
 */
#include "internal/script/shown.h"

#include <gtest/gtest.h>

#include <fstream>

#include "internal/testdir/testdir.h"

namespace tulvo::script {
namespace {

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ScriptShown, EightPicturesInByteOrderAndTheData) {
  testdir::TempDir work;
  // In byte order shown-10, shown-11 and shown-12 come before shown-2, so the eight places run out
  // at shown-5 and shown-6 to shown-9 are left out.
  for (int i = 1; i <= 12; ++i)
    put(work / ("shown-" + std::to_string(i)), "pic" + std::to_string(i));
  put(work / "other.png", "not shown");
  put(work / "result.json", R"({"cuts":[1,2]})");
  nlohmann::json result = nlohmann::json::object();
  auto pics = ScriptShown(work.path, result);
  EXPECT_EQ(pics, (std::vector<std::string>{"pic1", "pic10", "pic11", "pic12", "pic2", "pic3",
                                            "pic4", "pic5"}));
  EXPECT_EQ(result["data"], nlohmann::json::parse(R"({"cuts":[1,2]})"));
}

TEST(ScriptShown, SkipsWhatCantBeShownAndLeavesBadDataUnset) {
  testdir::TempDir work;
  put(work / "shown-a", std::string(size_t{8} << 20, 'x'));  // 8 MiB: too big
  // One byte less than the file above: the largest size that is still returned.
  put(work / "shown-b", std::string((size_t{8} << 20) - 1, 'y'));
  std::filesystem::create_directory(work / "shown-c");  // not a file
  put(work / "shown-d", "d");
  put(work / "result.json", "{not json");
  nlohmann::json result = nlohmann::json::object();
  auto pics = ScriptShown(work.path, result);
  // Of the four entries, the picture that is too big and the folder drop out, and neither stops
  // the later ones from being read.
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_EQ(pics[0].size(), (size_t{8} << 20) - 1);
  EXPECT_EQ(pics[1], "d");
  EXPECT_FALSE(result.contains("data"));

  // A work folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(ScriptShown(work / "missing", result).empty());
}

}  // namespace
}  // namespace tulvo::script
