/*
 * Checks the name test and the folder walk against real files and folders in a temporary folder
 * made for each test. No module is loaded, so a file holding a single "x" is enough.
 */
#include "vst/src/host/scan.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

namespace tulvo::vst {
namespace {

class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tulvo-vst-scan-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }
  std::string folder(const std::string& rel) {
    std::string path = root_;
    // Makes the folders one level at a time, since mkdir doesn't create parents. Levels that are
    // already there stay, so "1/2/3/4" after "1/2/3" adds only the last one.
    for (std::size_t at = 0; at <= rel.size();) {
      std::size_t end = rel.find('/', at);
      if (end == std::string::npos) end = rel.size();
      path += "/" + rel.substr(at, end - at);
      ::mkdir(path.c_str(), 0755);
      at = end + 1;
    }
    return path;
  }
  // The parent folder must exist already, or nothing is created.
  std::string file(const std::string& rel) {
    std::string path = root_ + "/" + rel;
    std::ofstream(path) << "x";
    return path;
  }
  std::string root_;
};

TEST_F(Folders, TellsPlugInsByTheirNames) {
  EXPECT_TRUE(looks_like_plugin(root_ + "/Gone.vst3"));  // nothing there: a candidate
  EXPECT_FALSE(looks_like_plugin(root_ + "/Gone.VST3"));
  EXPECT_FALSE(looks_like_plugin(root_ + "/.vst3"));
  EXPECT_TRUE(looks_like_plugin(file("Flat.vst3")));
  // No Contents inside, so this is an ordinary folder despite its name.
  EXPECT_FALSE(looks_like_plugin(folder("Effects.vst3")));
  // folder returns the path of Contents; the 12 characters kept after the root are "/Bundle.vst3".
  EXPECT_TRUE(looks_like_plugin(folder("Bundle.vst3/Contents").substr(0, root_.size() + 12)));
}

TEST_F(Folders, WalksInByteOrderAndFourLevelsDeep) {
  file("B.vst3");
  file("a.vst3");
  file("A.vst3");
  folder("Effects.vst3");
  file("Effects.vst3/In.vst3");
  folder("Bundle.vst3/Contents");
  file("Bundle.vst3/Contents/Hidden.vst3");  // a bundle is never entered
  folder("1/2/3");
  file("1/2/3/Deep.vst3");
  folder("1/2/3/4");
  // Four folders down, one more than the depth of 3 allows, so it must not be found.
  file("1/2/3/4/Deeper.vst3");
  std::vector<std::string> found;
  walk_folder(root_, 3, found);
  for (std::string& f : found) f = f.substr(root_.size() + 1);
  // Byte order puts digits before upper case and upper case before lower case.
  EXPECT_EQ(found, (std::vector<std::string>{"1/2/3/Deep.vst3", "A.vst3", "B.vst3", "Bundle.vst3",
                                             "Effects.vst3/In.vst3", "a.vst3"}));
}

}  // namespace
}  // namespace tulvo::vst
