/*
 * Puts a shell script named xdg-open first on the PATH and checks what OpenBrowser passes to it,
 * that the call returns while it runs, and that refused addresses never start it.
 */
#include "internal/account/browser.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/account/file_bytes_test.h"
#include "internal/testdir/scoped_env.h"
#include "internal/testdir/testdir.h"

namespace tulvo::account {
namespace {

namespace fs = std::filesystem;

// An xdg-open that notes its arguments and its process id, then keeps
// running, as a browser does.
TEST(OpenBrowser, HandsTheAddressOverWholeAndDoesNotWait) {
  testdir::TempDir dir("browser");
  // The process id is written last, under another name, then renamed: once the .pid file exists,
  // both files are complete. exec keeps the shell's process id for sleep, so the signal below
  // reaches it.
  std::ofstream(dir / "xdg-open")
      << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
         "echo $$ > \"$0.pid.tmp\" && mv \"$0.pid.tmp\" \"$0.pid\"\nexec sleep 20\n";
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  testdir::ScopedEnv path("PATH", dir.path + ":/usr/bin:/bin");

  // The &, $( ), ; and space would split or change the address if a shell read it.
  const std::string url = "https://id.example.test/authorize?a=1&b=$(id);c d";
  ASSERT_TRUE(OpenBrowser(url));
  for (int i = 0; i < 500 && !fs::exists(dir / "xdg-open.pid"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(dir / "xdg-open.pid"));
  EXPECT_EQ(FileBytes(dir / "xdg-open.args"), url + "\n");
  const pid_t browser = std::stoi(FileBytes(dir / "xdg-open.pid"));
  // Still running once OpenBrowser has returned: nobody waited for it.
  EXPECT_EQ(::kill(browser, SIGTERM), 0);

  // Removed so that its return would show a refused address had started the script.
  fs::remove(dir / "xdg-open.args");
  for (const char* refused : {"--help", "file:///etc/passwd", "javascript:alert(1)", ""}) {
    auto opened = OpenBrowser(refused);
    ASSERT_FALSE(opened) << refused;
    EXPECT_EQ(opened.error().kind(), errs::Kind::invalid);
  }
  EXPECT_FALSE(fs::exists(dir / "xdg-open.args")) << "xdg-open ran for a refused address";

  // This folder does not exist, so the lookup finds nothing.
  testdir::ScopedEnv none("PATH", dir / "empty");
  auto missing = OpenBrowser(url);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("xdg-open is not installed"), std::string::npos);
}

}  // namespace
}  // namespace tulvo::account
