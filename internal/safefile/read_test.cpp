/*
 * Exercises Read and ReadJSON against real files, pipes, links and folders made in a temporary
 * directory. The fixture supplies the directory, the path of a settings file in it and helpers to
 * write and read back raw bytes. The tests compare whole error messages, and check what is left
 * behind: the value passed in, the original file and the ".unreadable" copy beside it.
 */
#include "internal/safefile/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"

namespace tulvo::safefile {
namespace {

namespace fs = std::filesystem;

// The defaults matter to the tests: they start from "dark" and 12 and use "light" and 14 for
// anything set later, so a value left alone can be told from one reset or filled.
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
    // Bytes that decode after all fail the test here. Taking the text from the decoder keeps the
    // expected messages below free of its exact wording.
    EXPECT_FALSE(s) << bytes;
    return s ? "" : s.error().message();
  }

  // Declared after tmp_, and path_ after this, because members are initialised in that order and
  // each is built from the one before.
  fs::path dir_ = tmp_.path;
  std::string path_ = (dir_ / "settings.json").string();
};

TEST_F(ReadJSONTest, MissingFileLeavesTheValueAlone) {
  Settings v;
  v.theme = "light";
  ASSERT_TRUE(ReadJSON(path_, v));
  EXPECT_EQ(v.theme, "light");
  EXPECT_EQ(v.size, 12);
  // Nothing was decoded, so there is nothing to copy either.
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
    // The four cases are an empty file, a text cut short, a member of the wrong type and an array
    // where an object is expected.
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
    // The mask takes in the set-id and sticky bits as well, so the mode must be 0600 and nothing
    // more.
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
  // Without a copy, the reason follows a colon instead of standing in brackets, and no file name
  // is given.
  EXPECT_EQ(s.error().message(), path_ + " can't be read: " + decoderMessage("not json"));
  EXPECT_EQ(contents(path_), "not json");
  EXPECT_TRUE(fs::is_directory(path_ + ".unreadable/keep"));
}

// Runs read on another thread, so that a read that waits on the named pipe
// at path fails the test instead of hanging it; the pipe is then opened
// for writing and closed, which lets the waiting read end.
template <class F>
auto within(const std::string& path, F read) {
  auto reading = std::async(std::launch::async, read);
  if (reading.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ADD_FAILURE() << "reading " << path << " is still waiting";
    // O_NONBLOCK keeps this open from waiting in its turn: with no reader on the pipe it fails at
    // once, hence the check of fd.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  // Waits for the read to end, after a timeout too, so read's captures by reference stay valid
  // while it runs.
  return reading.get();
}

TEST_F(ReadJSONTest, ReadTakesOnlyRegularFilesWithinTheLimit) {
  const std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = (dir_ / "zero").string();
  fs::create_symlink("/dev/zero", zero);
  const std::string folder = (dir_ / "folder").string();
  fs::create_directory(folder);
  const std::string big = (dir_ / "big").string();
  // One byte over the limit of 100, where the file called fits is right at it.
  put(big, std::string(101, 'x'));
  const std::string fits = (dir_ / "fits").string();
  put(fits, std::string(100, 'x'));
  const std::string link = (dir_ / "link").string();
  fs::create_symlink(fits, link);
  const std::string sparse = (dir_ / "sparse").string();
  put(sparse, "");
  // 8 GiB in size with no data written, so it goes over the 256 MiB limit by its reported size
  // without filling the disk.
  fs::resize_file(sparse, std::uintmax_t{1} << 33);

  // An empty msg marks a case that must succeed. The link to a regular file is one of them, as
  // links are followed, while the link to /dev/zero is refused for what it leads to. The folder's
  // message starts with "read" though Open refuses it, because Open names the operation after the
  // read-only flags.
  struct Case {
    std::string path;
    std::size_t limit;
    std::string bytes;  // what is read, when read
    std::string msg;    // else the error
  } cases[] = {
      {fits, 100, std::string(100, 'x'), ""},
      {link, 100, std::string(100, 'x'), ""},
      {fifo, 100, "", "open " + fifo + ": it is a named pipe, not a file"},
      {zero, 100, "", "open " + zero + ": it is a device, not a file"},
      {folder, 100, "", "read " + folder + ": Is a directory"},
      {big, 100, "", "read " + big + ": it is larger than the 100 bytes such a file may be"},
      {sparse, kRecordLimit, "", "read " + sparse + ": it is larger than the 256 MiB such a file may be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = within(c.path, [&] { return Read(c.path, c.limit); });
    if (c.msg.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, c.bytes);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.msg);
      EXPECT_EQ(got.error().kind(), errs::Kind::io);
    }
  }
}

// The room asked for past the end comes back with the bytes (the JSON
// reader takes them where they lie), and the limit is the file's alone.
TEST_F(ReadJSONTest, ReadLeavesTheSpareRoomAsked) {
  put(path_, std::string(100, 'x'));
  auto got = Read(path_, 100, jsonform::kReadPadding);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, std::string(100, 'x'));
  // A plain copy of the string on its way out would typically lose this room, which the comparison
  // above would not show.
  EXPECT_GE(got->capacity() - got->size(), jsonform::kReadPadding);
}

TEST_F(ReadJSONTest, ASettingsFileThatIsNoFileLeavesTheValueAlone) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  Settings v;
  v.theme = "light";
  // Run through within, since opening a pipe that has no writer could otherwise block the test for
  // good.
  errs::Status s = within(path_, [&] { return ReadJSON(path_, v); });
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "open " + path_ + ": it is a named pipe, not a file");
  EXPECT_EQ(v.theme, "light");
  EXPECT_FALSE(fs::exists(path_ + ".unreadable"));

  // The pipe has to go first: put would open it for writing and wait for a reader.
  fs::remove(path_);
  // Valid JSON, 12 bytes over the limit: kSettingsLimit of x, 10 bytes before them and 2 after.
  // Were it decoded, theme would change, so "light" below shows it was refused before that.
  put(path_, R"({"theme":")" + std::string(kSettingsLimit, 'x') + R"("})");
  s = ReadJSON(path_, v);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "read " + path_ + ": it is larger than the 4 MiB such a file may be");
  EXPECT_EQ(v.theme, "light");
}

TEST_F(ReadJSONTest, OtherReadErrorsComeBackUnchanged) {
  fs::create_directory(path_);
  Settings v;
  errs::Status s = ReadJSON(path_, v);
  ASSERT_FALSE(s);
  // Operation and code are checked apart from the message, as readJSON hands on Read's own error
  // without wrapping it.
  EXPECT_EQ(s.error().op(), "read");
  EXPECT_EQ(s.error().code(), std::errc::is_a_directory);
  EXPECT_EQ(s.error().message(), "read " + path_ + ": Is a directory");
  EXPECT_FALSE(fs::exists(path_ + ".unreadable"));
}

}  // namespace
}  // namespace tulvo::safefile
