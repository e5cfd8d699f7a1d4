/*
 * Runs the file store on temporary folders and the keychain store in child processes with a
 * session bus set up for the test. Each keychain test has two passes: the first starts this
 * program again with a marker in the environment, and the second, seeing the marker, does the
 * checks.
 */
#include "internal/account/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "internal/account/file_bytes_test.h"
#include "internal/testdir/testdir.h"

namespace tulvo::account {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
  // Zeroed first, so a path that cannot be read gives mode 0 and fails the comparison.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(FileStore, KeepsTheTokenPrivateAndReplacesItWhole) {
  testdir::TempDir dir("file-store");
  const std::string path = dir / "app/keys/token.json";
  auto store = File(path);
  // Neither the file nor its folders exist yet, so this also shows that making a store and reading
  // it need no setup.
  auto none = store->Get();
  ASSERT_FALSE(none);
  EXPECT_TRUE(IsNone(none.error())) << none.error().message();
  EXPECT_TRUE(store->Delete()) << "forgetting a missing file";

  ASSERT_TRUE(store->Set("refresh-1"));
  EXPECT_EQ(FileBytes(path), R"({"Token":"refresh-1"})");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(dir / "app/keys"), 0700u);

  // A file someone made readable is private again after the next Set.
  fs::permissions(path, fs::perms(0644));
  ASSERT_TRUE(store->Set("refresh-2"));
  EXPECT_EQ(modeOf(path), 0600u);
  // A second store on the same path proves that the value comes from the disk and not from the
  // first object.
  auto got = File(path)->Get();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "refresh-2");
  int entries = 0;
  // Two writes have happened by now, so a leftover from either would make the count more than one.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "app/keys")) ++entries;
  EXPECT_EQ(entries, 1) << "a temporary file was left";

  ASSERT_TRUE(store->Delete());
  EXPECT_FALSE(fs::exists(path));
  got = store->Get();
  ASSERT_FALSE(got);
  EXPECT_TRUE(IsNone(got.error()));
}

TEST(FileStore, TellsAnEmptyTokenFromAFileThatDoesNotDecode) {
  testdir::TempDir dir("file-store");
  struct Case {
    const char* bytes;
    bool none;
  };
  // The first two decode but hold no token, so they count as nothing saved; the other four must
  // give a different error, or damage would look like a signed-out account.
  for (const Case& c :
       {Case{R"({"Token":""})", true}, Case{"{}", true}, Case{"", false}, Case{"not json", false},
        Case{R"({"Token":7})", false}, Case{R"(["x"])", false}}) {
    SCOPED_TRACE(c.bytes);
    std::ofstream(dir / "token.json") << c.bytes;
    auto got = File(dir / "token.json")->Get();
    ASSERT_FALSE(got);
    EXPECT_EQ(IsNone(got.error()), c.none) << got.error().message();
  }
  fs::remove(dir / "token.json");
  // A folder in the file's place makes both the read and the unlink fail for a reason other than a
  // missing file.
  fs::create_directory(dir / "token.json");
  auto folder = File(dir / "token.json")->Get();
  ASSERT_FALSE(folder);
  EXPECT_FALSE(IsNone(folder.error()));
  EXPECT_FALSE(File(dir / "token.json")->Delete());
}

// The keychain tests run against a Secret Service of their own: the test
// program runs itself again on a private session bus with a keyring
// daemon whose files are in a temporary folder, so no desktop's keyring
// is touched.
constexpr const char* kPrivateBus = "TULVO_TEST_PRIVATE_BUS";

// Runs the named test of this program again in a session set up by
// prelude, a shell line; its exit status is the test's.
void runAgainIn(const std::string& test, const std::string& prelude) {
  testdir::TempDir home("keychain");
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  // The link is resolved here because inside the child shell /proc/self would name another
  // process.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // The marker variable stops the child from starting a child of its own. HOME and the XDG folders
  // all point into the temporary folder.
  const std::string command = std::string("env ") + kPrivateBus + "=1 HOME='" + home.path +
                              "' XDG_DATA_HOME='" + home.path + "/data' XDG_CONFIG_HOME='" +
                              home.path + "/config' XDG_RUNTIME_DIR='" + home.path + "/run' " +
                              prelude + " '" + self + "' --gtest_filter=" + test;
  const int status = std::system(command.c_str());
  // A run ended by a signal has no exit status to compare, so that is ruled out first.
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

bool haveSessionBus() { return std::system("command -v dbus-run-session >/dev/null") == 0; }

TEST(Keychain, KeepsReplacesAndForgetsTheToken) {
  if (!std::getenv(kPrivateBus)) {
    if (!haveSessionBus())
      GTEST_SKIP() << "dbus-run-session is not installed, so no private Secret Service can run";
    // The program path and its filter are appended after this line, so the inner shell gets them
    // as $0 and $@. The exec runs only if the daemon started, and makes the test's exit status the
    // shell's.
    runAgainIn("Keychain.KeepsReplacesAndForgetsTheToken",
               "dbus-run-session -- sh -c 'echo -n test | gnome-keyring-daemon --unlock "
               "--components=secrets "
               ">/dev/null && exec \"$0\" \"$@\"'");
    return;
  }
  auto store = Keychain();
  ASSERT_TRUE(store->Delete()) << "forgetting when nothing is kept";
  auto none = store->Get();
  ASSERT_FALSE(none);
  EXPECT_TRUE(IsNone(none.error())) << none.error().message();

  auto set = store->Set("refresh-1");
  ASSERT_TRUE(set) << set.error().message();
  ASSERT_TRUE(store->Set("refresh-2"));
  // Read through a new store object, so the value must have come from the service.
  auto got = Keychain()->Get();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, "refresh-2");

  ASSERT_TRUE(store->Delete());
  got = store->Get();
  ASSERT_FALSE(got);
  EXPECT_TRUE(IsNone(got.error()));
}

TEST(Keychain, SaysSoWhenNoSecretServiceAnswers) {
  if (!std::getenv(kPrivateBus)) {
    // The bus address names a socket that is not there, so each call fails to connect.
    runAgainIn("Keychain.SaysSoWhenNoSecretServiceAnswers",
               "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus");
    return;
  }
  auto store = Keychain();
  auto got = store->Get();
  ASSERT_FALSE(got);
  // If this looked like an empty store, a caller would have no sign that it should fall back.
  EXPECT_FALSE(IsNone(got.error()));
  EXPECT_NE(got.error().message().find("secret store"), std::string::npos) << got.error().message();
  EXPECT_FALSE(store->Set("refresh-1"));
  EXPECT_FALSE(store->Delete());
}

}  // namespace
}  // namespace tulvo::account
