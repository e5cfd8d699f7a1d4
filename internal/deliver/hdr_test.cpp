/*
 * Checks the transfer functions against their fixed points and inverses, the mappings against
 * reference greys, and HDRMapPic against direct calls of the mapping it was given. Tolerances
 * follow the precision in play: tight for round trips in double, wider where floats or rounded
 * reference values come in.
 */
#include "internal/deliver/hdr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tulvo::deliver {
namespace {

TEST(HDRMaths, TransfersRoundTripAndMeetAtTheirJoins) {
  for (double l : {0.0, 1e-6, 0.0203, 0.1, 0.5, 1.0}) EXPECT_NEAR(pqDecode(pqEncode(l)), l, 1e-9);
  // Below zero is black; PQ's black is c1^m2.
  EXPECT_DOUBLE_EQ(pqEncode(-1), pqEncode(0));
  EXPECT_NEAR(pqEncode(0), std::pow(0.8359375, 78.84375), 1e-15);
  EXPECT_NEAR(pqEncode(1), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(pqDecode(-0.5), 0.0);
  // HLG's two pieces meet at 1/12 and 0.5.
  EXPECT_NEAR(hlgOETF(1.0 / 12), 0.5, 1e-12);
  // Just past the join the logarithmic piece takes over; its constants are rounded to eight
  // decimals, so the tolerance is wider than for the square root.
  EXPECT_NEAR(hlgOETF(1.0 / 12 + 1e-9), 0.5, 1e-7);
  EXPECT_NEAR(hlgOETF(1), 1.0, 1e-7);
  for (double e : {0.0, 0.01, 1.0 / 12, 0.3, 1.0}) EXPECT_NEAR(hlgInverse(hlgOETF(e)), e, 1e-12);
  // Negative code values stay on the square part.
  EXPECT_NEAR(hlgInverse(-0.3), 0.03, 1e-12);
}

TEST(HDRMaths, LinearTableIsTheDisplayGamma) {
  const auto& t = linearTable();
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_EQ(t[4096], 1.0f);
  // Entry 2048 is the input 0.5, halfway along the table.
  EXPECT_FLOAT_EQ(t[2048], static_cast<float>(std::pow(0.5, 2.4)));
}

TEST(HDRMaths, MappingsOfTheReferenceColours) {
  struct Case {
    std::string name;
    RGB got;
    // One value serves all three channels, which works because each input in the table is a grey.
    float want, within;
  };
  // 0.1 of PQ's 10000 cd/m² is 1000 cd/m².
  const float pq01 = static_cast<float>(pqEncode(0.1));
  const std::vector<Case> cases = {
      {"SDR white at 203 cd/m²", SDRToPQ(1, 1, 1), 0.58069f, 2e-5f},
      {"SDR black is PQ's black", SDRToPQ(0, 0, 0), static_cast<float>(pqEncode(0)), 1e-12f},
      {"SDR above white is clamped", SDRToPQ(2, 2, 2), SDRToPQ(1, 1, 1)[0], 0},
      {"SDR below black is clamped", SDRToPQ(-1, -1, -1), SDRToPQ(0, 0, 0)[0], 0},
      {"HLG 75% is reference white", HLGToPQ(0.75f, 0.75f, 0.75f), 0.58077f, 2e-5f},
      {"1000 cd/m² is HLG's peak", PQToHLG(pq01, pq01, pq01), 1.0f, 5e-7f},
      {"203 cd/m² is HLG 75%", PQToHLG(0.5807f, 0.5807f, 0.5807f), 0.7499f, 1e-4f},
  };
  for (const Case& c : cases)
    for (float v : c.got) EXPECT_NEAR(v, c.want, c.within) << c.name;
  // The two whites come by different routes, 0.58069 and 0.58077, so they agree only closely.
  EXPECT_NEAR(HLGToPQ(0.75f, 0.75f, 0.75f)[0], SDRToPQ(1, 1, 1)[0], 2e-4f);
  // A grey between table entries is interpolated, near the power itself.
  const float mid = static_cast<float>(pqEncode(std::pow(0.3337, 2.4) * 0.0203));
  // 0.3337 * 4096 is about 1366.8, so the lookup blends entries 1366 and 1367.
  EXPECT_NEAR(SDRToPQ(0.3337f, 0.3337f, 0.3337f)[1], mid, 1e-5f);
  // Pure red spreads into Rec.2020's green and blue a little.
  const RGB red = SDRToPQ(1, 0, 0);
  // With only red lit, green's linear light is the matrix entry 0.0691 times SDR white.
  EXPECT_NEAR(red[1], static_cast<float>(pqEncode(0.0691 * 0.0203)), 1e-6f);
  EXPECT_GT(red[0], red[1]);
}

TEST(HDRMaths, PQToHLGNeverPassesHLGsPeak) {
  // Taken from the function itself, because the rounded constants need not give exactly 1.
  const float peak = static_cast<float>(hlgOETF(1));
  // 0.7518 is close to 1000 cd/m², where clipping begins for greys; 4.0 lies far outside PQ's code
  // range.
  for (float v : {0.0f, 0.3f, 0.7518f, 0.9f, 1.0f, 4.0f})
    for (const RGB& rgb :
         {PQToHLG(v, v, v), PQToHLG(v, 0, 0), PQToHLG(0, 0, v), PQToHLG(v, v * 0.5f, 0)})
      for (float c : rgb) EXPECT_LE(c, peak) << v;
}

TEST(HDRMapPic, MapsOpaqueAndPartlyCoveredPixelsAndKeepsAlpha) {
  // The heights of 9 give 27, 153, 360 and 9000 pixels, which split into 1, 1, 2 and 36 chunks.
  for (int w : {3, 17, 40, 1000}) {  // one chunk, two, and enough for several tasks
    text::Pic pic = text::NewPic(w, 9);
    const int n = w * 9;
    for (int i = 0; i < n; ++i) {
      // Alpha cycles through none, full and half, so neighbouring pixels take different paths.
      const float a = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? 1.0f : 0.5f);
      const float c = 0.25f + 0.5f * static_cast<float>(i) / n;
      pic.P[i * 4 + 0] = c * a;
      pic.P[i * 4 + 1] = 0.1f * a;
      pic.P[i * 4 + 2] = i % 3 == 0 ? 0.7f : 0.9f * a;  // colour under no coverage stays
      pic.P[i * 4 + 3] = a;
    }
    // The mapping works in place, so the expected values need a copy of the input.
    const std::vector<float> before = pic.P;
    HDRMapPic(pic, SDRToPQ);
    for (int i = 0; i < n; ++i) {
      const float* was = &before[i * 4];
      const float* now = &pic.P[i * 4];
      ASSERT_EQ(now[3], was[3]);
      if (was[3] <= 0) {
        for (int k = 0; k < 3; ++k) ASSERT_EQ(now[k], was[k]) << i;
        continue;
      }
      const RGB want = SDRToPQ(was[0] / was[3], was[1] / was[3], was[2] / was[3]);
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(now[k], want[k] * was[3], 1e-6f) << w << " " << i;
    }
  }
}

TEST(HDRMapPic, AnEmptyPictureIsLeftAlone) {
  text::Pic pic;
  // Even with no pixels the chunk count is 1; that chunk's loop runs zero times.
  HDRMapPic(pic, SDRToPQ);
  EXPECT_TRUE(pic.P.empty());
}

}  // namespace
}  // namespace tulvo::deliver
