/*
 * Checks that the table is written whole with the expected modes, holds the expected colours,
 * loads in FFmpeg and is left alone on a second call, and that an unusable folder gives an error.
 * The first test runs the real ffmpeg program.
 */
#include "internal/render/tonemap_lut.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"

namespace tulvo::render {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// Binary mode keeps the bytes as they are, so the size can be compared; a file that can't be
// opened reads as empty.
std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Row = std::array<double, 3>;

// The table's rows, red varying fastest, after its two header lines.
std::vector<Row> rowsOf(const std::string& cube) {
  std::istringstream in(cube);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  std::vector<Row> rows;
  // Stops at the end or at the first thing that isn't a number, so a malformed row shows up as a
  // wrong row count.
  for (Row r; in >> r[0] >> r[1] >> r[2];) rows.push_back(r);
  return rows;
}

TEST(TonemapLUT, WritesTheTableOnceWhole) {
  testdir::TempDir dir("tulvo-lut");
  const std::string folder = dir / "project/luts";
  auto path = TonemapLUT(folder);
  ASSERT_TRUE(path.ok()) << path.error().message();
  EXPECT_EQ(*path, folder + "/pq2020-709-hable.cube");
  struct stat st {};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
      << "no temporary file is left";

  const std::string cube = contentOf(*path);
  // The two header lines take 51 bytes, which leaves 24 for each of the 33 × 33 × 33 = 35937 rows.
  EXPECT_EQ(cube.size(), 862539u);
  EXPECT_THAT(cube, StartsWith("TITLE \"PQ BT.2020 to BT.709, Hable\"\nLUT_3D_SIZE 33\n"));
  EXPECT_EQ(cube.back(), '\n');
  const std::vector<Row> rows = rowsOf(cube);
  ASSERT_EQ(rows.size(), 35937u);
  // Red steps by 1 row, green by 33 and blue by 1089, so pure green, at(0, 32, 0), is row 1056.
  auto at = [&](int r, int g, int b) { return rows[r + 33 * g + 33 * 33 * b]; };
  auto near = [](Row got, Row want) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 1e-4) return false;
    return true;
  };
  // Grey reaches full white by point 28 of 32 and stays there.
  const std::pair<int, double> grey[] = {{8, 0.13235},  {16, 0.42738}, {24, 0.86897}, {26, 0.95397},
                                         {27, 0.98810}, {28, 1},       {32, 1}};
  for (auto [point, value] : grey)
    EXPECT_TRUE(near(at(point, point, point), {value, value, value})) << "grey at " << point;
  EXPECT_TRUE(near(at(32, 0, 0), {1, 0, 0}));
  EXPECT_TRUE(near(at(0, 32, 0), {0, 1, 0}));
  EXPECT_TRUE(near(at(0, 0, 32), {0, 0, 1}));
  EXPECT_TRUE(near(at(16, 0, 0), {0.51497, 0, 0}));
  EXPECT_TRUE(near(at(0, 0, 0), {0, 0, 0}));

  // FFmpeg's 3D LUT filter loads it.
  osproc::Ran ran = osproc::CombinedOutput(
      std::stop_token(), osproc::ProbeTime, "ffmpeg",
      {"-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=64x36:duration=0.04", "-vf",
       "format=gbrp16le,lut3d=file=" + *path + ":interp=tetrahedral", "-f", "null", "-"});
  EXPECT_TRUE(ran.status.ok()) << ran.output;
  // At "-v error" FFmpeg prints only errors, so a good run is silent.
  EXPECT_EQ(ran.output, "");

  // A file already there is taken as it is.
  std::ofstream(*path) << "kept";
  // The text "kept" is no valid table, so getting it back shows that the file was neither checked
  // nor rewritten.
  auto again = TonemapLUT(folder);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *path);
  EXPECT_EQ(contentOf(*path), "kept");
}

// A regular file stands in the path both times, so stat fails with ENOTDIR rather than ENOENT and
// the error comes back before any folder is made.
TEST(TonemapLUT, AFolderThatCannotBeMadeIsTheError) {
  testdir::TempDir dir("tulvo-lut-fail");
  std::ofstream(dir / "luts") << "a file where the folder would go";
  auto path = TonemapLUT(dir / "luts");
  EXPECT_FALSE(path.ok());
  auto below = TonemapLUT(dir / "luts/deeper");
  EXPECT_FALSE(below.ok());
}

}  // namespace
}  // namespace tulvo::render
