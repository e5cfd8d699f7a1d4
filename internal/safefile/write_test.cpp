/*
 * Runs the file writing on real files in a temporary folder: Write replacing a target, with
 * renames passed in that fail on demand, and StageOver writing over a spare file in place. The
 * fixture reads contents, modes and folder entries back from disk, so the tests can see both the
 * result and any temporary file left behind. The StageOver tests also read testdir::WrittenSoFar
 * before and after the call and hold the difference to a limit counted in pages.
 */
#include "internal/safefile/write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"
#include "internal/testdir/written_so_far.h"

namespace tulvo::safefile {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

class WriteTest : public ::testing::Test {
 protected:
  testdir::TempDir tmp_{"safefile"};

  std::string at(const std::string& name) const { return (dir_ / name).string(); }

  // Goes through a set because directory_iterator gives entries in no fixed order, while
  // ElementsAre compares them in order.
  std::vector<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return {names.begin(), names.end()};
  }

  // A missing file reads as empty, so where empty bytes are expected it takes the check of the
  // entries to show that the file is there.
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Drops the file type and keeps the permission bits: 0100644 becomes 0644.
    return st.st_mode & 07777;
  }

  // Declared after tmp_, since members are initialised in the order of their declaration and this
  // one copies tmp_'s path.
  fs::path dir_ = tmp_.path;
};

TEST_F(WriteTest, ReplacesTheFileExactlyAndLeavesNoTemporaryFile) {
  // A strict umask shows the mode is set as asked, not as the umask allows.
  mode_t old = ::umask(077);
  struct Case {
    std::string bytes;
    mode_t mode;
  };
  // The cases run in turn on one name, so 5 bytes replace 100000 and any old tail would show. The
  // string with a NUL is given its length, 8, since the literal alone would end after 3.
  for (const FolderFlush flush : {FolderFlush::now, FolderFlush::later})
    for (const Case& c : std::vector<Case>{{std::string(100000, 'a'), 0644},
                                           {"short", 0600},
                                           {std::string("nul\0byte", 8), 0644},
                                           {"", 0600}}) {
      errs::Status s = Write(at("a.json"), c.bytes, c.mode, flush);
      EXPECT_TRUE(s) << s.error().message();
      EXPECT_EQ(contents(at("a.json")), c.bytes);
      EXPECT_EQ(modeOf(at("a.json")), c.mode);
      EXPECT_THAT(entries(), ElementsAre("a.json"));
    }
  ::umask(old);
}

TEST_F(WriteTest, MissingFolderFailsToCreateAndMakesNothing) {
  std::string folder = at("missing");
  errs::Status s = Write(folder + "/a.json", "x", 0644);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().op(), "open");
  EXPECT_EQ(s.error().code(), std::errc::no_such_file_or_directory);
  // The error names the temporary file, as that is what Stage could not open. A missing folder
  // ends its tries at once: only a name already taken makes it draw another.
  EXPECT_THAT(s.error().path(), StartsWith(folder + "/.a.json."));
  EXPECT_THAT(s.error().message(), EndsWith(".tmp: No such file or directory"));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_THAT(entries(), ElementsAre());
}

TEST_F(WriteTest, FailedRenamesAreTriedAgain) {
  ASSERT_TRUE(Write(at("a.json"), "old", 0644));
  int calls = 0;
  errs::Status s = Write(at("a.json"), "new", 0644, [&](const char* from, const char* to) {
    // Calls 1 and 2 fail, after which Rename waits 10 ms and then 20 ms; call 3 does the real
    // rename.
    if (++calls < 3) {
      errno = EBUSY;
      return -1;
    }
    return ::rename(from, to);
  });
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(contents(at("a.json")), "new");
  EXPECT_THAT(entries(), ElementsAre("a.json"));
}

TEST_F(WriteTest, RenameThatKeepsFailingKeepsTheOldFile) {
  ASSERT_TRUE(Write(at("a.json"), "old", 0644));
  int calls = 0;
  std::string from;
  // Fails without touching the files. Each Write here goes through all 11 attempts with 10 + 20 +
  // ... + 100 = 550 ms of waiting between them, so the test takes over a second.
  auto busy = [&](const char* f, const char*) {
    ++calls;
    from = f;
    errno = EBUSY;
    return -1;
  };
  errs::Status s = Write(at("a.json"), "new", 0600, busy, FolderFlush::later);
  EXPECT_FALSE(s);
  EXPECT_EQ(contents(at("a.json")), "old");
  EXPECT_THAT(entries(), ElementsAre("a.json")) << "a temporary file left when the flush waits";
  // Counted afresh, so that the 11 below is for the second Write alone.
  calls = 0;
  s = Write(at("a.json"), "new", 0600, busy);
  ASSERT_FALSE(s);
  EXPECT_EQ(calls, 11);
  EXPECT_EQ(s.error().code(), std::errc::device_or_resource_busy);
  // The temporary name is random, so the expected message is built from the one the last rename
  // was given.
  EXPECT_EQ(s.error().message(),
            "rename " + from + " " + at("a.json") + ": " + std::generic_category().message(EBUSY));
  EXPECT_EQ(contents(at("a.json")), "old");
  // The 0600 asked for was set on the temporary file only, so the target keeps its 0644.
  EXPECT_EQ(modeOf(at("a.json")), 0644u);
  EXPECT_THAT(entries(), ElementsAre("a.json"));
}

TEST_F(WriteTest, WritersAtOnceLeaveOneWholeFile) {
  std::vector<std::string> versions;
  for (char c : std::string("abcd")) versions.push_back(std::string(50000, c));
  std::vector<std::thread> writers;
  // One slot for each thread, so the counts need no lock; they are read only after the joins.
  std::vector<int> failures(versions.size());
  for (std::size_t i = 0; i < versions.size(); ++i)
    writers.emplace_back([&, i] {
      for (int n = 0; n < 20; ++n)
        if (!Write(at("a.json"), versions[i], 0644)) ++failures[i];
    });
  for (auto& w : writers) w.join();
  EXPECT_THAT(failures, ElementsAre(0, 0, 0, 0));
  // Whichever rename came last wins, so any of the four versions will do, but not a mix of their
  // letters.
  EXPECT_THAT(versions, testing::Contains(contents(at("a.json"))));
  EXPECT_THAT(entries(), ElementsAre("a.json"));
}

TEST_F(WriteTest, TheTemporaryNamesAreKnownForWhatTheyReplace) {
  std::string temporary;
  ASSERT_TRUE(Write(at("project.tulvo"), "x", 0644, [&](const char* from, const char* to) {
    temporary = fs::path(from).filename().string();
    return ::rename(from, to);
  }));
  EXPECT_TRUE(TemporaryOf(temporary, "project.tulvo")) << temporary;
  // The target is cut at the last dot before the digits, so a name made for project.tulvo does not
  // count as one for project.
  EXPECT_FALSE(TemporaryOf(temporary, "project")) << temporary;
  EXPECT_FALSE(TemporaryOf(temporary, "")) << temporary;

  // In ".a..1.tmp" the middle is "a..1", and its last dot parts the target "a." from the digits.
  // ".a.1.tmp" has the least length accepted, 8; "..1.tmp" and ".1.tmp" fall short of it with 7
  // and 6.
  struct Case {
    const char* name;
    const char* target;  // empty: not a temporary name
  } cases[] = {
      {".a.json.123.tmp", "a.json"}, {".a.1.tmp", "a"},       {".a..1.tmp", "a."},
      {"a.json.123.tmp", ""},        {".a.json.12x.tmp", ""}, {".a.json..tmp", ""},
      {".a.json.123", ""},           {"..1.tmp", ""},         {".1.tmp", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TemporaryTarget(c.name), c.target) << c.name;
}

TEST_F(WriteTest, WritingOverAFileWritesThePagesThatChangedAndLeavesTheFileExact) {
  // The same value as write.cpp's own page constant, which can't be reached from here; the limits
  // below hold only while the two agree.
  constexpr size_t kPage = 4096;
  // Bytes that differ from page to page, so that a shift changes them all.
  std::string base(64 * kPage + 100, '\0');
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  auto changed = [&](std::vector<size_t> at) {
    std::string s = base;
    // The base holds only the letters a to z, so a '#' is a change wherever it is put.
    for (size_t i : at) s[i] = '#';
    return s;
  };
  std::string manyChanged = base;  // a long run of changed pages, then some kept
  for (size_t i = 0; i < 48 * kPage; i += kPage) manyChanged[i] = '#';
  // The base is 64 pages and 100 bytes. For one byte in page 20, the pages on both sides compare
  // equal and just that page's 4096 bytes are written. For "shorter" all that remains compares
  // equal, so nothing is written and the file is only cut.
  struct Case {
    const char* what;
    std::string bytes;
    size_t atMost;  // the bytes written, give or take what else the process writes
    bool evicted = false;
  } cases[] = {
      {"the same bytes", base, 0},
      {"one byte in the middle", changed({20 * kPage + 5}), kPage},
      {"the first and the last byte", changed({0, base.size() - 1}), 2 * kPage},
      {"longer", base + std::string(3000, 'z'), kPage + 3000},
      {"shorter", base.substr(0, 10 * kPage + 17), 0},
      {"everything moved on by one", "x" + base, base.size() + 1},
      {"changed pages past where comparing gives up", manyChanged, manyChanged.size()},
      {"nothing of it in memory", changed({3 * kPage}), base.size(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string spare = at("spare");
    ASSERT_TRUE(Write(spare, base, 0644));
    // Pages out of memory can't be read without waiting, so they are written unread, and the limit
    // is the whole file. Write has synced them, which matters because the advice drops only clean
    // pages.
    if (c.evicted) {
      const int fd = ::open(spare.c_str(), O_RDONLY);
      ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
      ::close(fd);
    }
    // Read after the spare file is prepared, so that only StageOver's own writes are counted.
    const size_t before = testdir::WrittenSoFar();
    auto staged = StageOver(spare, c.bytes, 0644);
    ASSERT_TRUE(staged) << staged.error().message();
    const size_t written = testdir::WrittenSoFar() - before;
    ASSERT_TRUE(Settle(*staged));
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print two strings of some 260000 bytes.
    EXPECT_TRUE(contents(spare) == c.bytes) << "the file holds exactly the new bytes";
    EXPECT_LE(written, c.atMost + 256);
  }
}

TEST_F(WriteTest, WritingOverAFileKnownToDifferOnlyInSomeRangesWritesTheirPagesUnread) {
  constexpr size_t kPage = 4096;
  std::string base(64 * kPage + 100, '\0');
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  using Ranges = std::vector<std::pair<size_t, size_t>>;
  auto changed = [&](const Ranges& ranges) {
    std::string s = base;
    for (const auto& [from, to] : ranges)
      for (size_t i = from; i < to && i < s.size(); ++i) s[i] = '#';
    return s;
  };
  const Ranges oneByte = {{20 * kPage + 5, 20 * kPage + 6}};
  const Ranges acrossAPage = {{kPage - 1, kPage + 1}, {kPage + 9, kPage + 12}};
  // A byte in each of pages 10 to 59 and another 30 bytes on in most.
  Ranges scattered;
  // Pages divisible by 5 get one range and the others two: 10 + 2 * 40 = 90, past the 64 up to
  // which StageOver goes over ranges one by one.
  for (size_t page = 10; page < 60; ++page) {
    scattered.push_back({page * kPage + 7, page * kPage + 8});
    if (page % 5) scattered.push_back({page * kPage + 37, page * kPage + 38});
  }
  struct Case {
    const char* what;
    std::string bytes;
    Ranges said;    // what the writer says changed
    size_t atMost;  // the bytes written, give or take what else the process writes
    // Written by another after the stamp, or dropped from memory.
    bool touched = false, evicted = false;
    bool exact = true;  // the ranges hold only bytes that changed
  } cases[] = {
      {"one byte, none of the file in memory", changed(oneByte), oneByte, kPage, false, true},
      {"ranges across a page's end", changed(acrossAPage), acrossAPage, 2 * kPage},
      {"longer", base + std::string(3000, 'z'), {{base.size(), base.size() + 3000}}, kPage + 3000},
      {"shorter", base.substr(0, 10 * kPage + 17), {}, 0},
      // Read back and compared, since the file is not what the ranges
      // were said of.
      {"written by another since", base, {}, kPage, true},
      // Too many to go over one by one: the rest is written from the first.
      {"many ranges", changed(scattered), scattered, base.size() - 10 * kPage},
      {"many ranges, some perhaps the same", changed(scattered), scattered,
       base.size() - 10 * kPage, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Never renamed to its target: the temporary file itself serves as the spare, with the stamp
    // Stage took once its bytes were written.
    auto first = Stage(at("target"), base, 0644);
    ASSERT_TRUE(first);
    const std::string spare = first->tmp;
    const Stamp stamp = first->stamp;
    // Also closes the descriptor; while that was open, StageOver would be refused its lease.
    ASSERT_TRUE(Settle(*first));
    if (c.touched) {
      // Past the clock's step, so the write shows in the stamp.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int fd = ::open(spare.c_str(), O_WRONLY);
      // The length stays the same, so only the modification time gives this write away. The ranges
      // said are empty, so going by them would leave the Q in page 30.
      ASSERT_EQ(::pwrite(fd, "Q", 1, 30 * kPage + 3), 1);
      ::close(fd);
    }
    if (c.evicted) {
      const int fd = ::open(spare.c_str(), O_RDONLY);
      ASSERT_EQ(::fdatasync(fd), 0);
      ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
      ::close(fd);
    }
    // Holds a pointer to the case's ranges, not a copy, so the case must outlive the call.
    const Known known{stamp, &c.said, c.exact};
    const size_t before = testdir::WrittenSoFar();
    auto staged = StageOver(spare, c.bytes, 0644, &known);
    ASSERT_TRUE(staged) << staged.error().message();
    const size_t written = testdir::WrittenSoFar() - before;
    ASSERT_TRUE(Settle(*staged));
    EXPECT_TRUE(contents(spare) == c.bytes) << "the file holds exactly the new bytes";
    // The 256 also takes in the end of the file, which writeKnown writes whatever the ranges say:
    // one changed byte costs 4096 bytes for page 20 and 100 for the last page, 4196 in all.
    EXPECT_LE(written, c.atMost + 256);
    ::unlink(spare.c_str());
  }
}

TEST_F(WriteTest, MakeDirsMakesTheMissingParentsAndRefusesAFileInTheWay) {
  // mkdir applies the umask, but 0700 comes through any that spares the owner's bits.
  ASSERT_TRUE(MakeDirs(at("a/b/c"), 0700));
  EXPECT_TRUE(fs::is_directory(at("a/b/c")));
  EXPECT_EQ(modeOf(at("a/b")), 0700u);
  EXPECT_TRUE(MakeDirs(at("a/b"), 0755)) << "an existing folder is fine";
  EXPECT_EQ(modeOf(at("a/b")), 0700u) << "and keeps its mode";

  std::ofstream(at("file")) << "x";
  // "file" is found and is no folder. "file/below" can't be looked up, so MakeDirs turns to its
  // parent and returns that same error before trying to make anything.
  for (const char* dir : {"file", "file/below"}) {
    errs::Status s = MakeDirs(at(dir), 0755);
    ASSERT_FALSE(s) << dir;
    EXPECT_EQ(s.error().code(), std::errc::not_a_directory) << dir;
  }
}

}  // namespace
}  // namespace tulvo::safefile
