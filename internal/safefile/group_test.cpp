#include "internal/safefile/group.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"
#include "internal/testdir/written_so_far.h"

namespace tulvo::safefile {
namespace {

namespace fs = std::filesystem;

class GroupTest : public ::testing::Test {
 protected:
  static constexpr size_t kPage = 4096;
  testdir::TempDir tmp_{"group"};
  std::unique_ptr<Group> group_ = std::make_unique<Group>();

  std::string at(const std::string& name) const { return (fs::path(tmp_.path) / name).string(); }

  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // The temporary files left once the group is gone, its spares with it.
  std::vector<std::string> leftOnceClosed() {
    group_.reset();
    return temporaries();
  }

  static ino_t inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  bool write(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    Group::Commit c;
    c.write(at(name), bytes, mode);
    return static_cast<bool>(group_->wait(group_->submit(std::move(c))).files);
  }

  // A text of pages whose bytes all differ from their neighbours'.
  static std::string patterned(size_t pages) {
    std::string text(pages * kPage, '\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return text;
  }

  // Where next differs from was, up to was's end.
  static jsonform::Repeats differences(const std::string& next, const std::string& was) {
    jsonform::Repeats changed;
    for (size_t i = 0; i < std::min(next.size(), was.size()); ++i) {
      if (next[i] == was[i]) continue;
      if (!changed.empty() && changed.back().second == i)
        ++changed.back().second;
      else
        changed.emplace_back(i, i + 1);
    }
    return changed;
  }

  // Out of memory, so that comparing would read nothing and write it all.
  void evict() const {
    for (const auto& e : fs::directory_iterator(tmp_.path)) {
      const int fd = ::open(e.path().c_str(), O_RDONLY);
      ASSERT_EQ(::fdatasync(fd), 0);
      ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
      ::close(fd);
    }
  }

  std::vector<std::string> temporaries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(tmp_.path))
      if (e.path().filename().string().ends_with(".tmp")) out.push_back(e.path().string());
    return out;
  }
};

TEST_F(GroupTest, CommitsFromManyThreadsLandInTheirOrder) {
  constexpr int kThreads = 8, kEach = 20;
  std::mutex mu;                 // the caller's own lock, held while a commit is written
  std::vector<std::string> ran;  // the commits whose callbacks ran, in order
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string n = std::to_string(t) + "." + std::to_string(i);
        Group::Seq seq = 0;
        {
          std::lock_guard lock(mu);
          Group::Commit c;
          c.write(at("own" + std::to_string(t)), n, 0644);
          c.write(at("shared"), n, 0644);
          c.append(at("log"), n + "\n", 0644);
          c.then([&ran, n] { ran.push_back(n); });
          seq = group_->submit(std::move(c));
        }
        const Group::Landed how = group_->wait(seq);
        EXPECT_TRUE(how.files);
        EXPECT_TRUE(how.lines);
        EXPECT_TRUE(group_->ended(seq));
      }
    });
  for (std::thread& t : threads) t.join();

  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(contents(at("own" + std::to_string(t))),
              std::to_string(t) + "." + std::to_string(kEach - 1));
  std::istringstream lines(contents(at("log")));
  std::vector<std::string> logged;
  for (std::string l; std::getline(lines, l);) logged.push_back(l);
  ASSERT_EQ(logged.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(ran, logged) << "the callbacks run in the order the lines were appended";
  EXPECT_EQ(contents(at("shared")), logged.back()) << "the shared file holds the last commit";
  EXPECT_THAT(leftOnceClosed(), ::testing::IsEmpty());
}

TEST_F(GroupTest, AFailedCommitFailsWhatIsWrittenOnTopOfItOnly) {
  fs::create_directories(at("blocked"));
  std::vector<int> ran;
  auto commit = [&](const std::string& name, const std::string& bytes, int tag, Group::Seq after) {
    Group::Commit c;
    c.write(at(name), bytes, 0644);
    c.append(at("log"), bytes + "\n", 0644);
    c.then([&ran, tag] { ran.push_back(tag); });
    return group_->submit(std::move(c), after);
  };
  // A directory in the file's place: the rename fails, and so does every
  // commit synced with it.
  const Group::Seq failing = commit("blocked", "a", 1, 0);
  const Group::Seq alongside = commit("beside", "b", 2, 0);
  EXPECT_FALSE(group_->wait(failing).files);
  EXPECT_FALSE(group_->wait(alongside).files);
  // Later, what is written on top of the failed commit fails with it, and
  // the rest lands.
  const Group::Seq onTop = commit("next", "c", 3, failing);
  const Group::Seq apart = commit("apart", "d", 4, 0);
  const Group::Seq onApart = commit("apart", "e", 5, apart);
  EXPECT_FALSE(group_->wait(onTop).files);
  EXPECT_TRUE(group_->wait(apart).files);
  EXPECT_TRUE(group_->wait(onApart).files);

  // A file written by a commit on top of the failed one, and before it in
  // the same round by one that lands, holds the write that landed.
  const Group::Seq kept = commit("both", "f", 6, 0);
  const Group::Seq dropped = commit("both", "g", 7, failing);
  EXPECT_TRUE(group_->wait(kept).files);
  EXPECT_FALSE(group_->wait(dropped).files);

  for (const char* never : {"beside", "next"}) EXPECT_FALSE(fs::exists(at(never))) << never;
  EXPECT_EQ(contents(at("apart")), "e");
  EXPECT_EQ(contents(at("both")), "f");
  EXPECT_THAT(ran, ::testing::ElementsAre(4, 5, 6));
  EXPECT_EQ(contents(at("log")), "d\ne\nf\n") << "no line for a commit that did not land";
  EXPECT_THAT(leftOnceClosed(), ::testing::IsEmpty());
}

TEST_F(GroupTest, TheNextCommitIsWrittenWhileTheOneBeforeLandsAndRenamedAfterIt) {
  // The first commit's callback runs while its round is still landing; it
  // holds the round until the second commit's file is written beside.
  std::vector<std::string> ran;
  std::thread second;
  bool stagedMeanwhile = false;
  std::string seenMeanwhile;
  Group::Commit first;
  first.write(at("file"), "first", 0644);
  first.then([&] {
    ran.push_back("first");
    second = std::thread([&] {
      Group::Commit c;
      c.write(at("file"), "second", 0644);
      c.then([&] { ran.push_back("second"); });
      EXPECT_TRUE(group_->wait(group_->submit(std::move(c))).files);
    });
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !stagedMeanwhile && std::chrono::steady_clock::now() < until;)
      if (temporaries().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      else
        stagedMeanwhile = true;
    seenMeanwhile = contents(at("file"));
  });
  EXPECT_TRUE(group_->wait(group_->submit(std::move(first))).files);
  second.join();

  EXPECT_TRUE(stagedMeanwhile) << "the second commit's file waited for the first to land";
  EXPECT_EQ(seenMeanwhile, "first") << "nothing of the second is in place before the first lands";
  EXPECT_EQ(contents(at("file")), "second");
  EXPECT_THAT(ran, ::testing::ElementsAre("first", "second"));
  EXPECT_THAT(leftOnceClosed(), ::testing::IsEmpty());
}

TEST_F(GroupTest, ALostLineDoesNotUndoItsCommitAndRemovalsFollowTheFiles) {
  fs::create_directories(at("log"));
  std::ofstream(at("old")) << "old";
  Group::Commit c;
  c.write(at("file"), "new", 0600);
  c.append(at("log"), "line\n", 0644);
  c.remove(at("old"));
  const Group::Landed how = group_->wait(group_->submit(std::move(c)));
  EXPECT_TRUE(how.files);
  EXPECT_FALSE(how.lines);
  EXPECT_EQ(contents(at("file")), "new");
  EXPECT_EQ(fs::status(at("file")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(at("old")));
}

TEST_F(GroupTest, TheFilesReplacedAndRemovedAreLetGo) {
  auto openFiles = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const size_t before = openFiles();
  {
    Group group;
    for (int i = 0; i < 50; ++i) {
      std::ofstream(at("gone" + std::to_string(i))) << "old";
      Group::Commit c;
      c.write(at("file"), std::to_string(i), 0644);
      c.remove(at("gone" + std::to_string(i)));
      ASSERT_TRUE(group.wait(group.submit(std::move(c))).files);
    }
  }
  EXPECT_EQ(openFiles(), before);
  EXPECT_EQ(contents(at("file")), "49");
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(fs::exists(at("gone" + std::to_string(i))));
}

TEST_F(GroupTest, AReplacedFileIsWrittenOverByTheNextWriteOfItsPath) {
  // Longer and shorter than the file each goes over.
  const std::vector<std::string> versions = {std::string(20000, 'a'), "b", std::string(9000, 'c'),
                                             std::string(30000, 'd'), "e"};
  std::vector<ino_t> inodes;
  for (const std::string& v : versions) {
    ASSERT_TRUE(write("file", v));
    EXPECT_EQ(contents(at("file")), v);
    inodes.push_back(inode(at("file")));
  }
  // Two files take turns: the one in place and the one replaced.
  for (size_t i = 2; i < inodes.size(); ++i) EXPECT_EQ(inodes[i], inodes[i - 2]) << i;
  EXPECT_NE(inodes[0], inodes[1]);
  EXPECT_THAT(leftOnceClosed(), ::testing::IsEmpty());
}

TEST_F(GroupTest, ATextSaidToDifferLittleFromTheOneItsSpareHoldsHasOnlyThosePagesWritten) {
  std::string text = patterned(40);
  // Each text numbered as it is made, and said to differ from the one two
  // before, whose file the write goes over, where it does.
  std::vector<std::string> made;
  auto lineage = [&](const std::string& next) {
    Lineage l{made.size() + 1, made.size() >= 2 ? made.size() - 1 : 0, {}};
    if (l.basis) l.changed = differences(next, made[l.basis - 1]);
    made.push_back(next);
    return l;
  };
  auto commit = [&](const std::string& bytes) {
    Group::Commit c;
    c.write(at("file"), std::make_shared<const std::string>(bytes), 0644, lineage(bytes));
    return c;
  };
  for (int step = 0; step < 6; ++step) {
    SCOPED_TRACE(step);
    text[(step * 5 + 3) * kPage + 11] = '#';
    if (step == 4) text += std::string(100, 'z');
    evict();
    const size_t before = testdir::WrittenSoFar();
    ASSERT_TRUE(group_->wait(group_->submit(commit(text))).files);
    const size_t written = testdir::WrittenSoFar() - before;
    EXPECT_TRUE(contents(at("file")) == text);
    // Past the first two, the pages of the two bytes changed since.
    if (step >= 2) {
      EXPECT_LE(written, 2 * kPage + 100 + 256);
    }
  }
  // Two at once land as the last alone, which says it differs from a text
  // the spare does not hold: compared, it still comes out exact.
  text[7 * kPage] = '%';
  Group::Commit first = commit(text);
  text[9 * kPage] = '%';
  const auto a = group_->submit(std::move(first));
  const auto b = group_->submit(commit(text));
  ASSERT_TRUE(group_->wait(a).files);
  ASSERT_TRUE(group_->wait(b).files);
  EXPECT_TRUE(contents(at("file")) == text);
  EXPECT_THAT(leftOnceClosed(), ::testing::IsEmpty());
}

TEST_F(GroupTest, ATextOverTheSpareOfOneSeveralBeforeHasOnlyThePagesChangedBetweenWritten) {
  std::string text = patterned(40);
  // Each text numbered as it is made, and said to differ from the one made
  // before it where it does, up to that one's end; each goes to a file of
  // its own, as the states of a history do.
  std::vector<std::string> made;
  auto lineage = [&](const std::string& next) {
    Lineage l{made.size() + 1, made.size(), {}};
    if (l.basis) l.changed = differences(next, made.back());
    made.push_back(next);
    return l;
  };
  auto land = [&](int n, const std::string& bytes, Lineage l, const std::string& gone = "") {
    Group::Commit c;
    c.write(at("s" + std::to_string(n)), std::make_shared<const std::string>(bytes), 0644,
            std::move(l));
    if (!gone.empty()) c.remove(at(gone));
    return static_cast<bool>(group_->wait(group_->submit(std::move(c))).files);
  };
  // Texts 1 to 6, a byte changed on a page of its own each; text 3 a page
  // shorter, which text 4 gives back. s1 is removed with text 5, and its
  // file is a spare once text 6 has synced the folder.
  for (int n = 1; n <= 6; ++n) {
    text[static_cast<size_t>(n * 6 + 1) * kPage / 2] = '#';
    if (n == 3) text.resize(text.size() - kPage);
    if (n == 4) text += std::string(kPage, 'z');
    ASSERT_TRUE(land(n, text, lineage(text), n == 5 ? "s1" : "")) << n;
  }
  // Out of memory, the spare's pages would all be written were they
  // compared: only the five changed since text 1 and the page from where
  // text 3 ended are.
  text[33 * kPage] = '%';
  evict();
  size_t before = testdir::WrittenSoFar();
  ASSERT_TRUE(land(7, text, lineage(text), "s2"));
  EXPECT_LE(testdir::WrittenSoFar() - before, 8 * kPage);
  EXPECT_TRUE(contents(at("s7")) == text);

  // A text said to differ little from one never handed over goes over s2's
  // spare, which holds text 2, as though nothing were known: the chain from
  // it is broken.
  ASSERT_TRUE(land(8, text, lineage(text)));
  text[2 * kPage] = '&';
  (void)lineage(text);
  text[30 * kPage] = '&';
  const Lineage after = lineage(text);
  ASSERT_EQ(after.changed.size(), 1u);
  ASSERT_TRUE(land(9, text, after));
  EXPECT_TRUE(contents(at("s9")) == text);
  EXPECT_THAT(leftOnceClosed(), ::testing::IsEmpty());
}

TEST_F(GroupTest, AReplacedFileSomethingStillReachesIsNotWrittenOver) {
  // What a hold on the file sees of it, and its end.
  struct held {
    std::function<std::string()> sees;
    std::function<void()> end;
  };
  const std::vector<std::pair<const char*, std::function<held(const std::string&)>>> ways = {
      {"a reader",
       [](const std::string& p) {
         const int fd = ::open(p.c_str(), O_RDONLY);
         return held{[fd] {
                       std::string b(16, '\0');
                       const ssize_t n = ::pread(fd, b.data(), b.size(), 0);
                       b.resize(n > 0 ? static_cast<size_t>(n) : 0);
                       return b;
                     },
                     [fd] { ::close(fd); }};
       }},
      {"a mapping",
       [](const std::string& p) {
         const int fd = ::open(p.c_str(), O_RDONLY);
         void* m = ::mmap(nullptr, 3, PROT_READ, MAP_SHARED, fd, 0);
         ::close(fd);
         return held{[m] { return std::string(static_cast<const char*>(m), 3); },
                     [m] { ::munmap(m, 3); }};
       }},
      {"another name",
       [](const std::string& p) {
         fs::create_hard_link(p, p + ".link");
         return held{[p] { return contents(p + ".link"); }, [p] { fs::remove(p + ".link"); }};
       }},
  };
  for (const auto& [what, hold] : ways) {
    SCOPED_TRACE(what);
    const std::string name = std::string("file ") + what;
    ASSERT_TRUE(write(name, "one"));
    const held h = hold(at(name));
    ASSERT_TRUE(write(name, "two"));
    ASSERT_TRUE(write(name, "six"));
    EXPECT_EQ(h.sees(), "one");
    EXPECT_EQ(contents(at(name)), "six");
    h.end();
  }
  EXPECT_THAT(leftOnceClosed(), ::testing::IsEmpty());
}

TEST_F(GroupTest, ARemovedFileIsWrittenOverOnceItsFolderIsSynced) {
  std::ofstream(at("old")) << std::string(5000, 'o');
  const ino_t old = inode(at("old"));
  Group::Commit c;
  c.write(at("file"), "1", 0644);
  c.remove(at("old"));
  ASSERT_TRUE(group_->wait(group_->submit(std::move(c))).files);
  // The removal is not yet covered by a folder sync: a power cut now could
  // bring back its name, so a new file is not written over it.
  ASSERT_TRUE(write("fresh", "2"));
  EXPECT_NE(inode(at("fresh")), old);
  // The commit before synced the folder after the removal.
  ASSERT_TRUE(write("new", "3", 0600));
  EXPECT_EQ(inode(at("new")), old);
  EXPECT_EQ(contents(at("new")), "3");
  EXPECT_EQ(fs::status(at("new")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(at("old")));
  EXPECT_THAT(leftOnceClosed(), ::testing::IsEmpty());
}

TEST_F(GroupTest, ACommitThatNeverLandsLeavesNoTemporary) {
  {
    Group::Commit c;
    c.write(at("file"), "bytes", 0644);
  }
  EXPECT_FALSE(fs::exists(at("file")));
  EXPECT_THAT(temporaries(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace tulvo::safefile
