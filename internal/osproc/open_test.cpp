/*
 * Checks the commands built for showing and opening files, without running any of them.
 * RevealCmd's choice depends on the session bus, the display and PATH, so the tests steer it
 * through environment variables and small scripts placed first on PATH. EnvFor and the saved PATH
 * put the old values back, since the environment is shared by the whole process.
 */
#include "internal/osproc/open.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"

namespace tulvo::osproc {
namespace {

using ::testing::ElementsAre;

TEST(Open, OpenCmdHandsThePathOverAsOneArgument) {
  // Spaces, quotes, $( ) and & would all be changed or acted on if the text went through a shell.
  for (const std::string path :
       {"/media/a b/it's \"$(rm -rf ~)\"; x.mov", "https://example.com/?a=1&b=2"}) {
    Command cmd = OpenCmd(path);
    EXPECT_EQ(cmd.program, "xdg-open");
    EXPECT_THAT(cmd.args, ElementsAre(path));
    EXPECT_TRUE(cmd.settings.detached);
    EXPECT_EQ(cmd.settings.log, "");
  }
}

TEST(Open, ShowItemsAsksTheFileManagerForTheEncodedURL) {
  // The space becomes %20, the comma %2C and the percent sign %25; ä is two bytes in UTF-8, so it
  // gives two codes, %C3%A4.
  Command cmd = showItemsCmd("/media/a b,c/ä%.mov");
  EXPECT_EQ(cmd.program, "dbus-send");
  EXPECT_THAT(cmd.args,
              ElementsAre("--session", "--type=method_call", "--dest=org.freedesktop.FileManager1",
                          "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                          "array:string:file:///media/a%20b%2Cc/%C3%A4%25.mov", "string:"));
  EXPECT_TRUE(cmd.settings.detached);
  EXPECT_EQ(fileURL("/A-z_0.9~/x"), "file:///A-z_0.9~/x");
}

// Sets an environment variable for a scope, or clears it for nullptr.
struct EnvFor {
  std::string name;
  std::optional<std::string> old;
  EnvFor(std::string n, const char* value) : name(std::move(n)) {
    // Kept as a copy, because setenv may invalidate the pointer.
    if (const char* v = std::getenv(name.c_str())) old = v;
    if (value)
      ::setenv(name.c_str(), value, 1);
    else
      ::unsetenv(name.c_str());
  }
  ~EnvFor() {
    if (old)
      ::setenv(name.c_str(), old->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
};

TEST(Open, RevealWithoutAFileManagerOnTheBusOpensTheFolderInADesktopSession) {
  // No session bus at this address: the call fails, and xdg-open, a
  // stand-in, is found for a display.
  const testdir::TempDir tmp("osproc-desk");
  const std::string fake = tmp / "xdg-open";
  std::ofstream(fake) << "#!/bin/sh\n";
  // LookPath accepts only an executable file, so the script needs the permission although it is
  // never run.
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  EnvFor bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tulvo-bus");
  EnvFor path("PATH", (tmp.path + ":" + std::getenv("PATH")).c_str());
  // Cleared so that DISPLAY alone decides whether there is a display.
  EnvFor wayland("WAYLAND_DISPLAY", nullptr);
  EnvFor display("DISPLAY", ":0");
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string path, folder;
  };
  // A trailing slash is dropped before the parent is taken, so "/media/shoot/" gives /media. A
  // relative name is resolved against the working folder, and "/media/./x/../y.mov" is first
  // reduced to /media/y.mov.
  const Case cases[] = {
      {"/media/shoot/a b.mov", "/media/shoot"},
      {"/media/shoot/", "/media"},
      {"clip.mov", cwd},
      {"/media/./x/../y.mov", "/media"},
  };
  for (const Case& c : cases) {
    std::optional<Command> cmd = RevealCmd(c.path);
    ASSERT_TRUE(cmd) << c.path;
    EXPECT_EQ(cmd->program, "xdg-open") << c.path;
    EXPECT_THAT(cmd->args, ElementsAre(c.folder)) << c.path;
    EXPECT_TRUE(cmd->settings.detached);
  }
}

TEST(Open, RevealWithNothingToShowAFileGivesNoCommand) {
  const testdir::TempDir tmp("osproc-none");
  const std::string fake = tmp / "xdg-open";
  std::ofstream(fake) << "#!/bin/sh\n";
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  EnvFor bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tulvo-bus");
  EnvFor wayland("WAYLAND_DISPLAY", nullptr);
  {
    // xdg-open is there, but no display to show a folder on.
    EnvFor path("PATH", (tmp.path + ":" + std::getenv("PATH")).c_str());
    // Set but empty counts as no display.
    EnvFor display("DISPLAY", "");
    EXPECT_FALSE(RevealCmd("/media/shoot/a.mov"));
  }
  {
    // A display, but nothing on the path to open a folder with.
    EnvFor path("PATH", (tmp.path + "/none").c_str());
    // With PATH reduced to a folder that does not exist, neither dbus-send nor xdg-open can be
    // found.
    EnvFor display("DISPLAY", ":0");
    EXPECT_FALSE(RevealCmd("/media/shoot/a.mov"));
  }
}

TEST(Open, RevealWithAFileManagerOnTheBusShowsTheItem) {
  // A stand-in dbus-send that answers yes and notes what it was asked.
  const testdir::TempDir tmp("osproc-bus");
  const std::filesystem::path dir = tmp.path;
  const std::filesystem::path fake = dir / "dbus-send";
  // Writes its arguments one per line to a file named after the script itself, dbus-send.args;
  // ending with status 0 is what RevealCmd takes as a yes.
  std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH");
  ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
  std::optional<Command> cmd = RevealCmd("/media/shoot/a.mov");
  ::setenv("PATH", oldPath.c_str(), 1);

  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->program, "dbus-send");
  // RevealCmd only returns this command, so the script has run just once and its file holds the
  // question to the bus, checked below.
  EXPECT_EQ(cmd->args, showItemsCmd("/media/shoot/a.mov").args);
  std::ifstream asked(dir / "dbus-send.args");
  std::string line, all;
  while (std::getline(asked, line)) all += line + " ";
  EXPECT_EQ(
      all,
      "--session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
      "org.freedesktop.DBus.StartServiceByName string:org.freedesktop.FileManager1 uint32:0 ");
}

}  // namespace
}  // namespace tulvo::osproc
