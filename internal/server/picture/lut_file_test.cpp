// LUT files written to a temp folder and read through the cache as the
// compositor reads them.
#include "internal/server/picture/lut_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "internal/testdir/testdir.h"

namespace tulvo::picture {
namespace {

using testdir::TempDir;

// The stream is a temporary, so the file is flushed and closed when the statement ends, before
// LoadCube can open it. Binary mode keeps "\r\n" as written, and writing to an existing path
// replaces the whole text.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// n³ rows of the identity, red fastest, as a .cube file writes them.
std::string identityRows(int n) {
  // n must be at least 2, since n - 1 divides. For n = 2 the rows run 0 0 0, 1 0 0, 0 1 0 and so
  // on, blue changing last.
  std::string out;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r)
        out += fmt::format("{} {} {}\n", double(r) / (n - 1), double(g) / (n - 1),
                           double(b) / (n - 1));
  return out;
}

// The row brings its own separator: "0 " builds one long line, "0 0 0\n" builds rows.
std::string repeated(const std::string& row, int64_t count) {
  std::string out;
  out.reserve(row.size() * std::size_t(count));
  for (int64_t i = 0; i < count; ++i) out += row;
  return out;
}

// A two-point .3dl, blue fastest: lattice (r, g, b) holds (r, g, b) × top,
// so each channel shows its own axis.
std::string twoPoint3dl(int top) {
  // Blue is the innermost loop, so the second row is (0, 0, top) and the fifth (top, 0, 0), the
  // reverse of a .cube file's order. A reader that kept the file's order would swap red and blue
  // in the probes.
  std::string out;
  for (int r = 0; r < 2; ++r)
    for (int g = 0; g < 2; ++g)
      for (int b = 0; b < 2; ++b) out += fmt::format("{} {} {}\n", r * top, g * top, b * top);
  return out;
}

// Reads a stored lattice point with no interpolation and no bounds check, so callers check the
// table's size first. With N = 33, point (16, 8, 32) begins at 3 * (16 + 33 * (8 + 33 * 32)) =
// 105384.
std::array<float, 3> point(const Cube& c, int r, int g, int b) {
  const float* p = &c.Data[std::size_t(3 * (r + c.N * (g + c.N * b)))];
  return {p[0], p[1], p[2]};
}

// r, g and b are lattice indices from 0 to N - 1, not colour values.
struct Probe {
  int r, g, b;
  std::array<float, 3> want;
};

// The name is also the file's name in the temp folder, so its extension takes part in the test and
// its spelling must appear in the error. A case without probes checks only the table's size.
struct LutCase {
  std::string name;
  std::string text;
  int64_t n = 0;      // the edge length read; 0 when it fails
  std::string error;  // the whole message of a failure
  std::vector<Probe> probes;
};

std::vector<LutCase> lutCases() {
  // The step between neighbours of a 33-point lattice: index 8 of an identity axis holds 8 * k =
  // 0.25.
  const float k = 1.0f / 32;
  // One byte over the limit. As it begins with '#', a reader that let it through would skip it as
  // a comment and go on to count the ninth row.
  const std::string overlong(LineReader::kMaxLine + 1, '#');
  // A few of the numbers: 130³ is 2197000, so big.cube has the rows it names and fails on its size
  // alone. In levels.3dl the first line holds 17 levels, and 4912 + 1 rows make 17³; short.3dl has
  // 4912 rows, which is no cube. The largest value in a .3dl sets its divisor: 1023 is divided by
  // 1023, 1024 by 4095 and 4096 by 65535. Eight black rows are refused although 2³ is 8.
  return {
      {"both.cube",
       "TITLE \"x\"\nLUT_1D_SIZE 1024\nLUT_3D_SIZE 17\n" + identityRows(17),
       17,
       "",
       {{16, 0, 8, {1, 0, 0.5f}}}},
      {"big.cube", "LUT_3D_SIZE 130\n" + repeated("0 0 0\n", 130 * 130 * 130), 0,
       "the LUT big.cube: size 130 doesn't match its 2197000 rows"},
      {"two.cube",
       "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n",
       33,
       "",
       {{0, 0, 0, {0, 0, 0}}, {16, 8, 32, {0.5f, 8 * k, 1}}, {32, 32, 32, {1, 1, 1}}}},
      {"upper.CUBE",
       "# made by hand\n\nlut_3d_size 2\n" + identityRows(2),
       2,
       "",
       {{1, 0, 1, {1, 0, 1}}}},
      {"crlf.cube", "LUT_3D_SIZE 2\r\n" + identityRows(2), 2, "", {{1, 1, 0, {1, 1, 0}}}},
      // The overlong line ends the file: the row after it would make nine.
      {"long.cube", "LUT_3D_SIZE 2\n" + identityRows(2) + overlong + "\n0 0 0\n", 2, ""},
      {"halfdomain.cube",
       "DOMAIN_MIN 0.5 0.5\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n",
       33,
       "",
       {{16, 16, 16, {0.5f, 0.5f, 0.5f}}}},
      // Green's maximum reads 0: index 0 takes the first row, the rest the last.
      {"greenmax.cube",
       "DOMAIN_MAX 1 x 1\nLUT_1D_SIZE 2\n0 0.1 0\n1 0.9 1\n",
       33,
       "",
       {{16, 0, 0, {0.5f, 0.1f, 0}}, {0, 1, 0, {0, 0.9f, 0}}, {0, 32, 0, {0, 0.9f, 0}}}},
      {"endless.cube",
       "DOMAIN_MIN -inf -inf -inf\nDOMAIN_MAX inf inf inf\nLUT_1D_SIZE 2\n0.1 0.1 0.1\n0.9 0.9 "
       "0.9\n",
       33,
       "",
       {{16, 32, 0, {0.1f, 0.1f, 0.1f}}}},
      {"range2.cube", "LUT_3D_INPUT_RANGE 0 1\nLUT_3D_SIZE 2\n" + identityRows(2), 0,
       "the LUT range2.cube: a row isn't three numbers"},
      {"range3.cube", "LUT_3D_INPUT_RANGE 0 1 1\nLUT_3D_SIZE 2\n" + identityRows(2), 2, ""},
      {"nosize.cube", "LUT_3D_SIZE\n", 0, "the LUT nosize.cube: LUT_3D_SIZE says no size"},
      {"halfsize.cube", "lut_3d_size 1.5\n", 0,
       "the LUT halfsize.cube: lut_3d_size 1.5 isn't a size"},
      {"zero.cube", "LUT_1D_SIZE 0\n", 0, "the LUT zero.cube: LUT_1D_SIZE 0 isn't a size"},
      {"one.cube", "LUT_3D_SIZE 1\n0 0 0\n", 0,
       "the LUT one.cube: size 1 doesn't match its 1 rows"},
      {"rows.cube", "0 0 0\n1 1 1\n", 0,
       "the LUT rows.cube: no size, or not as many rows as it says"},
      {"word.cube", "LUT_3D_SIZE 2\n0 x 1\n", 0, "the LUT word.cube: a row isn't three numbers"},
      {"levels.3dl",
       repeated("0 ", 16) + "1023\n" + repeated("0 0 0\n", 4912) + "1023 1023 1023\n",
       17,
       "",
       {{16, 16, 16, {1, 1, 1}}}},
      {"bare.3dl", repeated("0 0 0\n", 4912) + "1023 1023 1023\n", 17, ""},
      {"short.3dl", repeated("0 0 0\n", 4911) + "1023 1023 1023\n", 0,
       "the LUT short.3dl: not as many rows as its size says"},
      {"ten.3dl", twoPoint3dl(1023), 2, "", {{1, 0, 0, {1, 0, 0}}, {0, 0, 1, {0, 0, 1}}}},
      {"twelve.3dl",
       twoPoint3dl(1024),
       2,
       "",
       {{1, 0, 0, {1024.0f / 4095, 0, 0}}, {0, 1, 1, {0, 1024.0f / 4095, 1024.0f / 4095}}}},
      {"sixteen.3dl", twoPoint3dl(4096), 2, "", {{0, 1, 0, {0, 4096.0f / 65535, 0}}}},
      {"upper.3DL", "# levels below\n" + twoPoint3dl(1023), 2, "", {{1, 1, 0, {1, 1, 0}}}},
      {"frac.3dl", "0 0.5 1\n", 0, "the LUT frac.3dl: a row isn't three whole numbers"},
      {"black.3dl", repeated("0 0 0\n", 8), 0,
       "the LUT black.3dl: not as many rows as its size says"},
  };
}

// One case; a failed assertion ends only this case.
void checkLut(const TempDir& dir, const LutCase& c) {
  SCOPED_TRACE(c.name);
  // Each case has a path of its own, so the cache can't answer one case with another's table.
  writeFile(dir / c.name, c.text);
  auto cube = LoadCube(dir / c.name);
  if (!c.error.empty()) {
    // Ends the case if the read succeeded, so the message is asked only of a failed result.
    ASSERT_FALSE(cube);
    EXPECT_EQ(cube.error().message(), c.error);
    return;
  }
  ASSERT_TRUE(cube) << cube.error().message();
  ASSERT_EQ((*cube)->N, c.n);
  // Must come before the probes, because point() indexes Data unchecked.
  ASSERT_EQ((*cube)->Data.size(), std::size_t(c.n * c.n * c.n * 3));
  for (const Probe& p : c.probes) {
    auto got = point(**cube, p.r, p.g, p.b);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(got[ch], p.want[ch], 1e-6) << p.r << "," << p.g << "," << p.b << " ch " << ch;
  }
}

TEST(LoadCube, ReadsEachKindOfFileOrSaysWhyNot) {
  TempDir dir;
  for (const LutCase& c : lutCases()) checkLut(dir, c);
}

TEST(LoadCube, TheTwoRowTableIsTheIdentityCube) {
  TempDir dir;
  writeFile(dir / "id.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
  auto cube = LoadCube(dir / "id.cube");
  ASSERT_TRUE(cube) << cube.error().message();
  for (int b = 0; b < 33; ++b)
    for (int g = 0; g < 33; ++g)
      for (int r = 0; r < 33; ++r) {
        // The ASSERTs stop at the first wrong point; a broken table would otherwise report up to
        // 35937 * 3 failures.
        auto got = point(**cube, r, g, b);
        ASSERT_FLOAT_EQ(got[0], r / 32.0f);
        ASSERT_FLOAT_EQ(got[1], g / 32.0f);
        ASSERT_FLOAT_EQ(got[2], b / 32.0f);
      }
}

TEST(LoadCube, AMissingFileIsNamedByItsBaseName) {
  TempDir dir;
  auto cube = LoadCube(dir / "gone.cube");
  ASSERT_FALSE(cube);
  EXPECT_EQ(cube.error().message(), "the LUT gone.cube is not there");
  EXPECT_EQ(cube.error().kind(), errs::Kind::notFound);
}

// Sets access and modification time to a whole second, so the cache tests don't depend on the
// clock or on how finely the file system keeps time. A failed ASSERT here leaves only this helper,
// not the test that called it.
void setTime(const std::string& path, int64_t sec) {
  const timespec times[2] = {{sec, 0}, {sec, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(LoadCube, KeepsOneTableAPathAndReadsAChangedFileAgain) {
  TempDir dir;
  const std::string path = dir / "look.cube";
  writeFile(path, "LUT_3D_SIZE 2\n" + identityRows(2));
  setTime(path, 1'000'000);
  auto first = LoadCube(path);
  ASSERT_TRUE(first) << first.error().message();
  auto again = LoadCube(path);
  ASSERT_TRUE(again);
  // Equal addresses prove that the second call got the kept table, not an equal copy.
  EXPECT_EQ(first->get(), again->get());

  // Same size, new time: a touched file is read again.
  std::string inverted = "LUT_3D_SIZE 2\n";
  // Counting down from 7 writes the corners in reverse: the first row is 1 1 1 and the last 0 0 0.
  for (int i = 7; i >= 0; --i)
    inverted += fmt::format("{} {} {}\n", i & 1, (i >> 1) & 1, (i >> 2) & 1);
  // With equal sizes, the modification time set below is the only thing that can tell the cache of
  // the change.
  ASSERT_EQ(inverted.size(), ("LUT_3D_SIZE 2\n" + identityRows(2)).size());
  writeFile(path, inverted);
  setTime(path, 1'000'001);
  auto touched = LoadCube(path);
  ASSERT_TRUE(touched) << touched.error().message();
  // The first table is still held, so its memory can't have been reused and a different address
  // means a new read.
  EXPECT_NE(touched->get(), first->get());
  EXPECT_EQ(point(**touched, 0, 0, 0), (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(point(**first, 0, 0, 0), (std::array<float, 3>{0, 0, 0}));  // held tables stay as read

  // A file spoiled after a good read fails, and nothing older is served.
  writeFile(path, "LUT_3D_SIZE 2\n");
  auto spoiled = LoadCube(path);
  ASSERT_FALSE(spoiled);
  EXPECT_EQ(spoiled.error().message(), "the LUT look.cube: size 2 doesn't match its 0 rows");
  writeFile(path, inverted);
  // Size and time are again those of the touched table. A new address therefore shows that the
  // failed read between them dropped the old entry.
  setTime(path, 1'000'001);
  auto mended = LoadCube(path);
  ASSERT_TRUE(mended) << mended.error().message();
  EXPECT_NE(mended->get(), touched->get());
}

TEST(LoadCube, CallersAtOnceShareOneRead) {
  TempDir dir;
  const std::string path = dir / "shared.cube";
  writeFile(path, "LUT_3D_SIZE 33\n" + identityRows(33));
  // Sized before the threads start, so the references to its slots stay valid. Each thread writes
  // only its own slot, which needs no lock.
  std::vector<CubeRef> got(8);
  std::vector<std::thread> callers;
  for (auto& slot : got)
    callers.emplace_back([&path, &slot] {
      auto cube = LoadCube(path);
      // A failed read leaves the slot null, and the check after the joins reports it on the test's
      // own thread.
      if (cube) slot = *cube;
    });
  for (auto& t : callers) t.join();
  for (const auto& c : got) {
    ASSERT_TRUE(c);
    EXPECT_EQ(c.get(), got[0].get());
  }
}

TEST(LoadCube, APipeInTheFilesPlaceIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string path = dir / "pipe.cube";
  // Opening a pipe for reading normally blocks until a writer comes. None does here, so a plain
  // open would hang the test. Mode 0600 lets the owner read it, so permissions aren't the cause of
  // the refusal.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto cube = LoadCube(path);
  EXPECT_FALSE(cube);
}

// Corners of the unit cube with values no identity would give.
Cube twoPointCube() {
  // Each channel follows one axis with its own start and slope, so swapped axes show: red goes
  // from 0.1 to 0.8, green from 0.13 to 0.43, blue from 0.9 down to 0.13.
  Cube c;
  c.N = 2;
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) {
        c.Data.push_back(0.1f + 0.7f * r);
        c.Data.push_back(0.3f * g + 0.13f);
        c.Data.push_back(0.9f - 0.77f * b);
      }
  return c;
}

TEST(CubeAt, SamplesTrilinearlyWithinTheClampedRange) {
  const Cube c = twoPointCube();
  // The third case lies above the range and takes the top corner; the fourth lies below it, and
  // its NAN counts as 0. The last one mixes: red 0.1 + 0.7 * 0.5 = 0.45, green 0.13 + 0.3 * 0.25 =
  // 0.205, blue 0.9 - 0.77 * 0.75 = 0.3225.
  struct {
    std::array<float, 3> in, want;
  } cases[] = {
      {{1, 1, 1}, {0.8f, 0.43f, 0.13f}},
      {{0, 0, 0}, {0.1f, 0.13f, 0.9f}},
      {{2, 5, 1.5f}, {0.8f, 0.43f, 0.13f}},
      {{-1, -0.5f, NAN}, {0.1f, 0.13f, 0.9f}},
      {{0.5f, 0.25f, 0.75f}, {0.45f, 0.205f, 0.3225f}},
  };
  EXPECT_EQ(c.at(1, 1, 1), point(c, 1, 1, 1));  // the last lattice point exactly
  for (const auto& k : cases) {
    const auto got = c.at(k.in[0], k.in[1], k.in[2]);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(got[ch], k.want[ch], 1e-6) << k.in[0] << "," << k.in[1] << "," << k.in[2];
  }
}

TEST(CubeAt, ReadsALargerLatticeBetweenItsPoints) {
  Cube c;
  c.N = 3;
  for (int b = 0; b < 3; ++b)
    for (int g = 0; g < 3; ++g)
      for (int r = 0; r < 3; ++r) {
        // Squares: a sample between points shows the straight line, not the curve.
        c.Data.push_back(float(r * r));
        c.Data.push_back(float(g * g));
        c.Data.push_back(float(b * b));
      }
  // Three points span two steps, so red 0.75 falls at 1.5, halfway between 1 and 4: 2.5, where the
  // curve would give 2.25. Green falls at 0.5, between 0 and 1. Blue is on the last point, 2² = 4.
  const auto got = c.at(0.75f, 0.25f, 1);
  EXPECT_FLOAT_EQ(got[0], 2.5f);
  EXPECT_FLOAT_EQ(got[1], 0.5f);
  EXPECT_FLOAT_EQ(got[2], 4);
}

// Names are resolved as text; the test creates no files under /proj. "dir.cube/look" has both a
// separator and no extension, and its message shows that the extension is judged first.
TEST(LutFile, ResolvesNamesOrRefusesThem) {
  struct {
    std::string name, want, error;
  } cases[] = {
      {"look.cube", "/proj/LUTs/look.cube", ""},
      {"Look.3DL", "/proj/LUTs/Look.3DL", ""},
      {"/luts/./a/../b.CUBE", "/luts/b.CUBE", ""},
      {"a/b.cube", "",
       "a LUT is named by its full path or by its name in the project's LUTs folder"},
      {"a\\b.cube", "",
       "a LUT is named by its full path or by its name in the project's LUTs folder"},
      {"look.cube.txt", "", "a LUT is a .cube or .3dl file"},
      {"dir.cube/look", "", "a LUT is a .cube or .3dl file"},
      {"", "", "a LUT is a .cube or .3dl file"},
  };
  for (const auto& c : cases) {
    auto got = LutFile("/proj", c.name);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message(), c.error);
      EXPECT_EQ(got.error().kind(), errs::Kind::invalid);
    }
  }
}

}  // namespace
}  // namespace tulvo::picture
