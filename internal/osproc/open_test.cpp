#include "internal/osproc/open.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"

namespace tulvo::osproc {
namespace {

using ::testing::ElementsAre;

TEST(Open, OpenCmdHandsThePathOverAsOneArgument) {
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
  Command cmd = showItemsCmd("/media/a b,c/ä%.mov");
  EXPECT_EQ(cmd.program, "dbus-send");
  EXPECT_THAT(cmd.args,
              ElementsAre("--session", "--type=method_call", "--dest=org.freedesktop.FileManager1",
                          "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                          "array:string:file:///media/a%20b%2Cc/%C3%A4%25.mov", "string:"));
  EXPECT_TRUE(cmd.settings.detached);
  EXPECT_EQ(fileURL("/A-z_0.9~/x"), "file:///A-z_0.9~/x");
}

TEST(Open, RevealWithoutAFileManagerOnTheBusOpensTheFolder) {
  // No session bus at this address: the call fails and the folder opens.
  std::optional<std::string> old;
  if (const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old = v;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tulvo-bus", 1);
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string path, folder;
  };
  const Case cases[] = {
      {"/media/shoot/a b.mov", "/media/shoot"},
      {"/media/shoot/", "/media"},
      {"clip.mov", cwd},
      {"/media/./x/../y.mov", "/media"},
  };
  for (const Case& c : cases) {
    Command cmd = RevealCmd(c.path);
    EXPECT_EQ(cmd.program, "xdg-open") << c.path;
    EXPECT_THAT(cmd.args, ElementsAre(c.folder)) << c.path;
    EXPECT_TRUE(cmd.settings.detached);
  }
  if (old)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", old->c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(Open, RevealWithAFileManagerOnTheBusShowsTheItem) {
  // A stand-in dbus-send that answers yes and notes what it was asked.
  const testdir::TempDir tmp("osproc-bus");
  const std::filesystem::path dir = tmp.path;
  const std::filesystem::path fake = dir / "dbus-send";
  std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH");
  ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
  Command cmd = RevealCmd("/media/shoot/a.mov");
  ::setenv("PATH", oldPath.c_str(), 1);

  EXPECT_EQ(cmd.program, "dbus-send");
  EXPECT_EQ(cmd.args, showItemsCmd("/media/shoot/a.mov").args);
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
