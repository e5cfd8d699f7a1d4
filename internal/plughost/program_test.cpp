#include "internal/plughost/program.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/testdir/testdir.h"

namespace tulvo::plughost {
namespace {

namespace fs = std::filesystem;

// PATH and the working folder, put back when the test is done.
class Places : public ::testing::Test {
 protected:
  void SetUp() override {
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    oldDir_ = fs::current_path();
  }
  // Runs before the member dir is destroyed, so the process has left the temporary folder by then.
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    fs::current_path(oldDir_);
    ::unsetenv("TULVO_PLACES_BIN");
  }

  // Makes missing parent folders first; the default permissions include the execute bit the PATH
  // search asks for.
  void program(const std::string& path, fs::perms perms = fs::perms::owner_all) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, perms);
  }

  testdir::TempDir dir{"plughost-path"};

 private:
  std::string oldPath_;
  fs::path oldDir_;
};

TEST_F(Places, VariableDecidesAloneWhenItIsAnAbsolutePath) {
  ::setenv("TULVO_PLACES_BIN", "/no/such/tulvo-places", 1);
  // The file doesn't exist, so getting its path back shows that the variable's value isn't checked
  // on disk.
  errs::Result<std::string> found = FindProgram("tulvo-places", "TULVO_PLACES_BIN");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, "/no/such/tulvo-places");
}

TEST_F(Places, VariableWithARelativePathIsRefused) {
  ::setenv("TULVO_PLACES_BIN", "bin/tulvo-places", 1);
  errs::Result<std::string> found = FindProgram("tulvo-places", "TULVO_PLACES_BIN");
  ASSERT_FALSE(found);
  EXPECT_EQ(
      found.error().message(),
      "TULVO_PLACES_BIN names the program tulvo-places by a relative path (bin/tulvo-places); "
      "give its absolute path");
}

// Relative and empty entries would find a program in whatever folder the
// backend runs in; a folder or a file that can't run is no program.
TEST_F(Places, PathSearchTakesTheFirstProgramInAnAbsoluteFolder) {
  // From here the entries "rel", the empty one and "." would each reach an executable made below,
  // so skipping them is what the test sees.
  fs::current_path(dir.path);
  program(dir / "tulvo-places");
  program(dir / "rel/tulvo-places");
  fs::create_directories(dir / "folder/tulvo-places");
  program(dir / "plain/tulvo-places", fs::perms::owner_read | fs::perms::owner_write);
  program(dir / "real/tulvo-places");
  program(dir / "later/tulvo-places");
  ::setenv("TULVO_PLACES_BIN", "", 1);
  ::setenv(
      "PATH",
      ("rel::.:" + dir / "folder" + ":" + dir / "plain" + ":" + dir / "real" + ":" + dir / "later")
          .c_str(),
      1);
  // The variable is set but empty, which counts as not set. "folder" holds a directory of that
  // name and "plain" a file without the execute bit, so "real" wins before "later".
  errs::Result<std::string> found = FindProgram("tulvo-places", "TULVO_PLACES_BIN");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir / "real/tulvo-places");

  ::setenv("PATH", "rel::.", 1);
  found = FindProgram("tulvo-places", "TULVO_PLACES_BIN");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, "");
}

}  // namespace
}  // namespace tulvo::plughost
