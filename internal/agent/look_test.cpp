/*
 * Tests the lookup order with a replaced HOME and PATH, and the folder list on its own with a
 * made-up home. Programs are added from the latest place searched to the earliest, so each new one
 * must take over from the last.
 */
#include "internal/agent/look.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "internal/testdir/scoped_env.h"
#include "internal/testdir/testdir.h"

namespace tulvo::agent {
namespace {

namespace fs = std::filesystem;

using Env = testdir::ScopedEnv;

void program(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), 0755);
}

TEST(Look, ThePathFirstThenThePerUserFoldersAndNeverAFolder) {
  testdir::TempDir tmp("look");
  Env home("HOME", tmp / "home");
  Env path("PATH", tmp / "bin");
  // The fixed folders of the real machine are searched too, so the name must be one that no
  // installed program has.
  EXPECT_EQ(Look("tulvo-look-tool"), "");

  program(tmp / "home/.cargo/bin/tulvo-look-tool");
  EXPECT_EQ(Look("tulvo-look-tool"), tmp / "home/.cargo/bin/tulvo-look-tool");
  program(tmp / "home/.local/bin/tulvo-look-tool");
  EXPECT_EQ(Look("tulvo-look-tool"), tmp / "home/.local/bin/tulvo-look-tool")
      << "folders are tried in order";
  program(tmp / "bin/tulvo-look-tool");
  EXPECT_EQ(Look("tulvo-look-tool"), tmp / "bin/tulvo-look-tool") << "the search path comes first";

  // This folder sits in a place that is searched and has the right name, so only the check for
  // folders can turn it down.
  fs::create_directories(tmp / "home/.bun/bin/tulvo-look-dir");
  EXPECT_EQ(Look("tulvo-look-dir"), "");
  EXPECT_EQ(Look(""), "");
}

TEST(Look, NodeVersionsGoInDescendingTextOrder) {
  testdir::TempDir tmp("look");
  for (const char* v : {"v18.1.0", "v20.3.0", "v9.0.0"})
    fs::create_directories(tmp / "home/.nvm/versions/node/" + v + "/bin");
  auto folders = lookFolders({tmp / "home"});
  // With a single home the list ends with its Node folders, so the last three are the versions
  // made above.
  std::vector<std::string> node(folders.end() - 3, folders.end());
  // Text order compares character by character: "v9" comes before "v20" because 9 is above 2.
  EXPECT_EQ(node, (std::vector<std::string>{tmp / "home/.nvm/versions/node/v9.0.0/bin",
                                            tmp / "home/.nvm/versions/node/v20.3.0/bin",
                                            tmp / "home/.nvm/versions/node/v18.1.0/bin"}));
  EXPECT_EQ(folders[0], "/opt/homebrew/bin");
  EXPECT_EQ(folders[2], tmp / "home/.local/bin");
}

}  // namespace
}  // namespace tulvo::agent
