#include "internal/project/to_sdr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/project/ff.h"
#include "internal/render/tonemap_lut.h"
#include "internal/testdir/testdir.h"

namespace tulvo::project {
namespace {

using ::testing::EndsWith;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A folder name that FFmpeg's filter syntax must be told is one value.
constexpr const char* awkwardFolder = "l'été [x]; a:b, c\\d";

std::string messageOf(const errs::Status& s) { return s.ok() ? "" : s.error().message(); }

// A short HDR film tagged with the transfer ("smpte2084", "arib-std-b67"),
// in colour or in shades of grey.
errs::Status makeHDR(const std::string& path, const std::string& trc, bool grey = false) {
  std::string picture = "testsrc2=size=64x36:rate=25:duration=0.08";
  if (grey) picture += ",format=gray";
  return FF({}, {"-f", "lavfi", "-i", picture, "-pix_fmt", "yuv420p10le", "-c:v", "ffv1",
                 "-color_primaries", "bt2020", "-color_trc", trc, "-colorspace", "bt2020nc",
                 "file:" + path});
}

// The first frame of input through the chain, as the raw bytes of its
// planes (the chain ends in 4:2:0 Rec.709).
errs::Result<std::string> throughChain(const std::string& input, const std::string& chain,
                                       const std::string& out) {
  errs::Status ran = FF({}, {"-i", "file:" + input, "-vf", chain + "null", "-frames:v", "1", "-f",
                             "rawvideo", "file:" + out});
  if (!ran) return ran.error();
  std::ifstream in(out, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The largest difference of two frames' bytes.
int largestDifference(const std::string& a, const std::string& b) {
  int most = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    most = std::max(most,
                    std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
  return most;
}

TEST(SDRChain, FFmpegRunsEachChainAndTheTableMatchesZscale) {
  testdir::TempDir dir("tulvo-sdr");
  const std::string folder = dir / awkwardFolder;
  std::filesystem::create_directories(folder);
  const std::string pq = folder + "/pq.mkv", hlg = folder + "/hlg.mkv", grey = folder + "/grey.mkv";
  ASSERT_TRUE(makeHDR(pq, "smpte2084").ok());
  ASSERT_TRUE(makeHDR(hlg, "arib-std-b67").ok());
  ASSERT_TRUE(makeHDR(grey, "smpte2084", true).ok());

  const std::string table = SDRChain("pq", folder + "/luts", false);
  ASSERT_THAT(table, StartsWith("scale=in_color_matrix=bt2020:in_range=tv:out_range=pc,"
                                "format=gbrp16le,lut3d=file="));
  EXPECT_THAT(table, EndsWith(":interp=tetrahedral,scale=out_color_matrix=bt709:in_range=pc:"
                              "out_range=tv,format=yuv420p,"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/luts/" + std::string(render::tonemapFile)));
  auto viaTable = throughChain(pq, table, dir / "table.yuv");
  ASSERT_TRUE(viaTable.ok()) << viaTable.error().message() << "\n" << table;
  EXPECT_EQ(viaTable->size(), 64u * 36 * 3 / 2);
  EXPECT_TRUE(throughChain(pq, SDRChain("pq", folder, true), dir / "zscale.yuv").ok());
  auto hlgZscale = throughChain(hlg, SDRChain("hlg", folder, true), dir / "hlg.yuv");
  EXPECT_TRUE(hlgZscale.ok()) << hlgZscale.error().message();

  // Both tone-map with Hable's curve: on shades of grey they agree. (Out of
  // the BT.709 gamut the table clips where zscale carries negative values.)
  auto greyTable = throughChain(grey, table, dir / "grey-table.yuv");
  auto greyZscale = throughChain(grey, SDRChain("pq", folder, true), dir / "grey-zscale.yuv");
  ASSERT_TRUE(greyTable.ok() && greyZscale.ok());
  EXPECT_LE(largestDifference(*greyTable, *greyZscale), 2);

  EXPECT_EQ(SDRChain("hlg", folder, false), "") << "passed on untouched";
  EXPECT_EQ(SDRChain("", folder, true), "");
  EXPECT_EQ(SDRChain("", folder, false), "");
}

TEST(SDRChain, NoTableNoChain) {
  testdir::TempDir dir("tulvo-sdr-none");
  std::ofstream(dir / "luts") << "a file where the folder would go";
  EXPECT_EQ(SDRChain("pq", dir / "luts", false), "");
}

// In a process of its own, started with EDITOR_NO_ZSCALE set before
// FFmpeg is first asked: PQ goes through the table, and FFmpeg runs it.
int withoutZscale() {
  ::setenv("EDITOR_NO_ZSCALE", "1", 1);
  testdir::TempDir dir("tulvo-sdr-nozscale");
  const std::string folder = dir / awkwardFolder;
  std::filesystem::create_directories(folder);
  if (!ToSDR("hlg", folder).empty() || !ToSDR("", folder).empty()) {
    std::fprintf(stderr, "hlg or no transfer gave a chain\n");
    return 1;
  }
  const std::string chain = ToSDR("pq", folder);
  if (chain.find("lut3d=file=") == std::string::npos) {
    std::fprintf(stderr, "no table in %s\n", chain.c_str());
    return 1;
  }
  const std::string pq = folder + "/pq.mkv";
  if (errs::Status made = makeHDR(pq, "smpte2084"); !made) {
    std::fprintf(stderr, "%s\n", messageOf(made).c_str());
    return 1;
  }
  auto ran = throughChain(pq, chain, dir / "out.rgb");
  if (!ran) std::fprintf(stderr, "%s\n", ran.error().message().c_str());
  return ran ? 0 : 1;
}

TEST(ToSDRDeathTest, WithoutZscalePQGoesThroughTheTable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(withoutZscale()), ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tulvo::project
