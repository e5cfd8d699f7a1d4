/*
 * Checks which browser FindChrome picks by making small executable scripts in a temporary folder
 * and asking again after each one. PATH and EDITOR_CHROME are replaced for the test. Each program
 * added is one that should win over those already there, so every answer proves one more step of
 * the order.
 */
#include "internal/agent/chrome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "internal/testdir/scoped_env.h"
#include "internal/testdir/testdir.h"

namespace tulvo::agent {
namespace {

namespace fs = std::filesystem;
using Env = testdir::ScopedEnv;

void program(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), 0755);
}

TEST(FindChrome, TheFlagThenTheVariableThenThePathInItsOrder) {
  testdir::TempDir dir("chrome");
  const fs::path tmp = dir.path;
  const fs::path bin = tmp / "bin";
  Env path("PATH", bin.string());
  // Set to empty so that a value in the developer's own environment can't answer the first
  // lookups.
  Env none("EDITOR_CHROME", "");
  EXPECT_EQ(FindChrome(""), "");
  program(bin / "chromium-browser");
  program(bin / "chromium");
  EXPECT_EQ(FindChrome(""), bin / "chromium");
  program(bin / "google-chrome-stable");
  EXPECT_EQ(FindChrome(""), bin / "google-chrome-stable");
  // A flag that names a missing file falls through to the search path instead of ending the
  // search.
  EXPECT_EQ(FindChrome((tmp / "missing").string()), bin / "google-chrome-stable");
  EXPECT_EQ(FindChrome(bin.string()), bin / "google-chrome-stable") << "a folder is no browser";

  program(tmp / "env-chrome");
  Env named("EDITOR_CHROME", (tmp / "env-chrome").string());
  EXPECT_EQ(FindChrome(""), tmp / "env-chrome");
  program(tmp / "flag-chrome");
  EXPECT_EQ(FindChrome((tmp / "flag-chrome").string()), tmp / "flag-chrome");
}

}  // namespace
}  // namespace tulvo::agent
