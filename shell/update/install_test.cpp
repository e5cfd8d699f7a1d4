/*
 * Runs install_package on real folders in a temporary directory, with packages built and signed on
 * the spot. The fixture lays out an installed program, update makes a signed package, and beside
 * lists the parent folder, where the installer also creates its working folders. A test can
 * therefore tell both whether the program changed and whether anything was left behind.
 */
#include "shell/update/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "internal/testdir/archive.h"
#include "internal/testdir/file_bytes.h"
#include "internal/testdir/unprivileged.h"
#include "shell/update/signing_test.h"

namespace tulvo::shell {
namespace {

namespace fs = std::filesystem;

struct InstallTest : ::testing::Test {
  testdir::TempDir tmp{"tulvo-install"};
  SigningKey key;
  // Built from tmp, so tmp must stay declared before it.
  std::string program = tmp / "program";
  void SetUp() override {
    fs::create_directories(program);
    ::chmod(program.c_str(), 0755);
    // An empty file is enough, as the installer looks at the marker's kind and not at its content.
    std::ofstream(program + "/" + kProgramMarker);
    std::ofstream(program + "/tulvo-editor") << "old";
    ::chmod((program + "/tulvo-editor").c_str(), 0755);
  }
  PendingUpdate update(const std::vector<testdir::ArchiveEntry>& entries, const std::string& version = "0.1.131") {
    testdir::MakeArchive(tmp / "p.tar.gz", "tar.gz", entries);
    std::string bytes = testdir::ReadFile(tmp / "p.tar.gz");
    // The archive lies in the folder that beside lists, so it has to go before a test looks there.
    fs::remove(tmp / "p.tar.gz");
    return {Release{.current = "0.1.130", .version = version, .signature = key.Sign(bytes, "version:" + version)},
            bytes};
  }
  std::vector<std::string> beside() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(tmp.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(InstallTest, AGoodPackageReplacesTheFolderWhole) {
  auto u = update({{.name = "tulvo-editor", .content = "new", .mode = 0755},
                   {.name = "web/index.html", .content = "<p>"}});
  auto st = install_package(u, key.Pubkey(), program, "tulvo-editor");
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(testdir::ReadFile(program + "/tulvo-editor"), "new");
  EXPECT_EQ(testdir::ReadFile(program + "/web/index.html"), "<p>");
  EXPECT_EQ(beside(), std::vector<std::string>{"program"});
  // Still the program's own for the next update, and as open as before.
  EXPECT_TRUE(fs::is_regular_file(program + "/" + kProgramMarker));
  struct stat folder {};
  ASSERT_EQ(::stat(program.c_str(), &folder), 0);
  // mkdtemp creates folders as 0700, so 0755 here shows that the old mode was carried over.
  EXPECT_EQ(folder.st_mode & 07777, 0755u);
}

TEST_F(InstallTest, AFolderWithoutTheMarkerIsNeverSwapped) {
  // A shared folder such as ~/.local/bin: the program and other programs.
  fs::remove(program + "/" + kProgramMarker);
  std::ofstream(program + "/other-tool") << "theirs";
  auto u = update({{.name = "tulvo-editor", .content = "new", .mode = 0755}});
  auto st = install_package(u, key.Pubkey(), program, "tulvo-editor");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("holds no .tulvo-editor-folder"), std::string::npos)
      << st.error().message();
  EXPECT_EQ(testdir::ReadFile(program + "/other-tool"), "theirs");
  EXPECT_EQ(testdir::ReadFile(program + "/tulvo-editor"), "old");
  EXPECT_EQ(beside(), std::vector<std::string>{"program"});
  // A marker that is a link to elsewhere does not count either.
  fs::create_symlink(program + "/other-tool", program + "/" + kProgramMarker);
  // The link's target is a regular file, but lstat sees the link itself, so the marker test fails.
  EXPECT_FALSE(install_package(u, key.Pubkey(), program, "tulvo-editor"));
  EXPECT_EQ(testdir::ReadFile(program + "/other-tool"), "theirs");
}

TEST_F(InstallTest, AnythingWrongLeavesTheFolderAsItWas) {
  auto good = update({{.name = "tulvo-editor", .content = "new", .mode = 0755}});
  auto otherKey = good;
  // The signature fits the bytes but comes from a second key, so the message expected is the one
  // for differing key ids.
  otherKey.release.signature = SigningKey().Sign(good.bytes, "version:0.1.131");
  auto changed = good;
  // One flipped bit keeps the size and the signature as they were, so only the check over the
  // content can notice.
  changed.bytes[changed.bytes.size() / 2] ^= 1;
  struct Case {
    const char* what;
    PendingUpdate u;
    std::string text;
  } cases[] = {
      {"another key", otherKey, "The signature was created with a different key than the one provided"},
      {"a changed byte", changed, "The signature verification failed"},
      {"no program", update({{.name = "readme", .content = "x"}}), "the package holds no program tulvo-editor at its top"},
      {"an entry outside", update({{.name = "tulvo-editor", .content = "n", .mode = 0755}, {.name = "../escape", .content = "x"}}),
       "outside"},
  };
  // The cases share one program folder, so each must leave it intact for the next.
  for (const auto& c : cases) {
    auto st = install_package(c.u, key.Pubkey(), program, "tulvo-editor");
    ASSERT_FALSE(st) << c.what;
    EXPECT_NE(st.error().message().find(c.text), std::string::npos) << c.what << ": " << st.error().message();
    EXPECT_EQ(testdir::ReadFile(program + "/tulvo-editor"), "old") << c.what;
    EXPECT_EQ(beside(), std::vector<std::string>{"program"}) << c.what;
  }
}

// Root ignores permission bits, so the body runs through Unprivileged. It returns a text saying
// what went wrong, which the comparison then prints.
TEST_F(InstallTest, AFolderItCannotWriteFailsWithTheSystemsText) {
  EXPECT_EQ(testdir::Unprivileged([&]() -> std::string {
              auto u = update({{.name = "tulvo-editor", .content = "new", .mode = 0755}});
              ::chmod(tmp.path.c_str(), 0555);
              // The program's folder keeps its mode; it is mkdtemp in the 0555 parent that fails,
              // before the old folder is touched.
              auto st = install_package(u, key.Pubkey(), program, "tulvo-editor");
              ::chmod(tmp.path.c_str(), 0755);
              if (st) return "installed into a folder it cannot write";
              if (st.error().message().find("Permission denied") == std::string::npos)
                return st.error().message();
              return testdir::ReadFile(program + "/tulvo-editor") == "old" ? "" : "the program changed";
            }),
            "");
}

}  // namespace
}  // namespace tulvo::shell
