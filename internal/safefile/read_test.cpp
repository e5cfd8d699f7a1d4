#include "internal/safefile/read.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"

namespace tulvo::safefile {
namespace {

namespace fs = std::filesystem;

struct Settings {
  std::string theme = "dark";
  int64_t size = 12;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("theme", &Settings::theme), field("size", &Settings::size)};
  }
};

class ReadJSONTest : public ::testing::Test {
 protected:
  testdir::TempDir tmp_{"safefile"};

  static void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // What the decoder itself says of these bytes.
  static std::string decoderMessage(const std::string& bytes) {
    Settings scratch;
    errs::Status s = jsonform::fromJSON(bytes, scratch);
    EXPECT_FALSE(s) << bytes;
    return s ? "" : s.error().message();
  }

  fs::path dir_ = tmp_.path;
  std::string path_ = (dir_ / "settings.json").string();
};

TEST_F(ReadJSONTest, MissingFileLeavesTheValueAlone) {
  Settings v;
  v.theme = "light";
  ASSERT_TRUE(ReadJSON(path_, v));
  EXPECT_EQ(v.theme, "light");
  EXPECT_EQ(v.size, 12);
  EXPECT_FALSE(fs::exists(path_ + ".unreadable"));
}

TEST_F(ReadJSONTest, FillsTheValue) {
  put(path_, R"({"theme":"light","size":14})");
  Settings v;
  errs::Status s = ReadJSON(path_, v);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(v.theme, "light");
  EXPECT_EQ(v.size, 14);
}

TEST_F(ReadJSONTest, UnreadableFileIsKeptAndCopied) {
  // Each case reads the same file again, so every copy after the first
  // replaces the one before.
  for (const std::string bytes : {"", "{\"theme\":", "{\"size\":\"big\"}", "[1,2]"}) {
    SCOPED_TRACE(bytes);
    put(path_, bytes);
    Settings v;
    errs::Status s = ReadJSON(path_, v);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), path_ + " can't be read (" + decoderMessage(bytes) +
                                       "): a copy is kept as settings.json.unreadable");
    EXPECT_EQ(contents(path_), bytes);
    EXPECT_EQ(contents(path_ + ".unreadable"), bytes);
    struct stat st {};
    ASSERT_EQ(::stat((path_ + ".unreadable").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

TEST_F(ReadJSONTest, SaysSoWhenTheCopyCannotBeWritten) {
  put(path_, "not json");
  // A folder in the copy's place that no rename can replace.
  fs::create_directories(path_ + ".unreadable/keep");
  Settings v;
  errs::Status s = ReadJSON(path_, v);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), path_ + " can't be read: " + decoderMessage("not json"));
  EXPECT_EQ(contents(path_), "not json");
  EXPECT_TRUE(fs::is_directory(path_ + ".unreadable/keep"));
}

TEST_F(ReadJSONTest, OtherReadErrorsComeBackUnchanged) {
  fs::create_directory(path_);
  Settings v;
  errs::Status s = ReadJSON(path_, v);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().op(), "read");
  EXPECT_EQ(s.error().code(), std::errc::is_a_directory);
  EXPECT_EQ(s.error().message(), "read " + path_ + ": Is a directory");
  EXPECT_FALSE(fs::exists(path_ + ".unreadable"));
}

}  // namespace
}  // namespace tulvo::safefile
