/*
 * Checks what DeepPix and AlphaPix make of a pixel format's name, and how SeqOut splits a path
 * into folder and stem. Both tests are tables of strings with their expected answers, and a
 * failing row prints its own input.
 */
#include "internal/deliver/encoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tulvo::deliver {
namespace {

TEST(PixNames, DeepAndAlphaByName) {
  struct Case {
    std::string pix;
    bool deep, alpha;
  };
  // Depth and alpha vary independently: yuva420p is 8-bit with alpha, yuv420p10le deep without it,
  // rgba64le both.
  const std::vector<Case> cases = {
      {"yuv420p", false, false},    {"yuv420p10le", true, false}, {"yuv422p10le", true, false},
      {"yuv444p10le", true, false}, {"gbrapf32le", true, true},   {"rgb48le", true, false},
      {"rgba64le", true, true},     {"yuva444p10le", true, true}, {"yuva420p", false, true},
      {"rgba", false, true},        {"bgra", false, true},        {"ya8", false, true},
      {"gray16le", true, false},    {"p010le", true, false},      {"argb", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeepPix(c.pix), c.deep) << c.pix;
    EXPECT_EQ(AlphaPix(c.pix), c.alpha) << c.pix;
  }
}

TEST(SeqOut, FolderAndStemOfAPath) {
  struct Case {
    std::string path, folder, stem;
  };
  // Folder and stem lose the same extension: shot.b.exr drops only .exr, so both end in shot.b.
  const std::vector<Case> cases = {
      {"/p/renders/shot.png", "/p/renders/shot", "shot"},
      {"/p/renders/shot", "/p/renders/shot", "shot"},
      {"/p/v1.2/shot", "/p/v1.2/shot", "shot"},  // a dot in a folder is no extension
      {"/p/v1.2/shot.b.exr", "/p/v1.2/shot.b", "shot.b"},
      {"shot.tif", "shot", "shot"},
      {"/p/a\\b.dpx", "/p/a\\b", "a\\b"},  // a backslash is part of the name here
  };
  for (const Case& c : cases) {
    const SeqPlace got = SeqOut(c.path);
    EXPECT_EQ(got.folder, c.folder) << c.path;
    EXPECT_EQ(got.stem, c.stem) << c.path;
  }
}

}  // namespace
}  // namespace tulvo::deliver
