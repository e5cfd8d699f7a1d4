/*
 * Checks the expression as text, as the list of times it tests, and as the signal FFmpeg makes of
 * it. timesOf reads the surviving keys back out of the nested ifs, and the last test needs an
 * ffmpeg program it can run.
 */
#include "internal/audio/key_expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "internal/osproc/run.h"

namespace tulvo::audio {
namespace {

using Keys = std::vector<engine::Key>;

// The times every "lt(t,…)" of the expression tests, outermost first: the
// first key's, then each later key's.
std::vector<double> timesOf(const std::string& expr) {
  std::vector<double> out;
  // Times are printed with five decimals and no exponent, so digits, a dot and a leading minus
  // suffice.
  const std::regex lt(R"(lt\(t,(-?[0-9.]+)\))");
  for (auto it = std::sregex_iterator(expr.begin(), expr.end(), lt); it != std::sregex_iterator();
       ++it)
    out.push_back(std::stod((*it)[1]));
  return out;
}

TEST(KeyExpr, TextOfNoneOneTwoAndStackedKeys) {
  struct Case {
    std::string name;
    Keys keys;
    double fps, startAt;
    std::string want;
  };
  // In the shifted back case frame 0 lies at (0 - 12) / 24 = -0.5 s, hence the double minus in
  // t--0.50000.
  const std::vector<Case> cases = {
      {"none", {}, 24, 0, "0"},
      {"one", {{.f = 12, .v = -3.5}}, 24, 0, "if(lt(t,0.50000),-3.5,-3.5)"},
      {"two",
       {{.f = 0, .v = 0}, {.f = 24, .v = -6}},
       24,
       0,
       "if(lt(t,0.00000),0,if(lt(t,1.00000),0+(-6)*(t-0.00000)/1.00000,-6))"},
      {"same frame",
       {{.f = 10, .v = 1}, {.f = 10, .v = 2}},
       25,
       0,
       "if(lt(t,0.40000),1,if(lt(t,0.40000),1+(1)*(t-0.40000)/0.00001,2))"},
      {"shifted back",
       {{.f = 0, .v = 1}, {.f = 24, .v = 2}},
       24,
       -12,
       "if(lt(t,-0.50000),1,if(lt(t,0.50000),1+(1)*(t--0.50000)/1.00000,2))"},
      {"shifted on, eases ignored",
       {{.f = 0, .v = 0.5}, {.f = 24, .v = 1e6, .ease = "in"}},
       24,
       6,
       "if(lt(t,0.25000),0.5,if(lt(t,1.25000),0.5+(999999.5)*(t-0.25000)/1.00000,1e+06))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyExpr(c.keys, c.fps, c.startAt), c.want);
  }
}

TEST(KeyExpr, MoreThan64KeysAreThinnedTo65) {
  auto keys = [](int n) {
    Keys out;
    for (int i = 0; i < n; ++i) out.push_back({.f = i, .v = double(i)});
    return out;
  };
  // At 1 fps with no shift a key's time is its frame, so these indices are the expected times.
  auto kept = [](int n) {
    std::vector<double> out;
    for (int i = 0; i < 64; ++i) out.push_back(double(n * i / 64));
    out.push_back(n - 1);
    return out;
  };
  std::vector<double> all64;
  for (int i = 0; i < 64; ++i) all64.push_back(i);
  EXPECT_EQ(timesOf(KeyExpr(keys(64), 1, 0)), all64);
  // 65 * i / 64 is i for every i below 64, so all 65 keys survive.
  EXPECT_EQ(timesOf(KeyExpr(keys(65), 1, 0)), kept(65));
  const std::vector<double> of200 = timesOf(KeyExpr(keys(200), 1, 0));
  EXPECT_EQ(of200, kept(200));
  // 200 * 7 / 64 is 21 and 200 * 8 / 64 is 25, so a step of 4 falls among the 3s.
  EXPECT_EQ(std::vector<double>(of200.begin(), of200.begin() + 9),
            (std::vector<double>{0, 3, 6, 9, 12, 15, 18, 21, 25}));
}

// FFmpeg itself evaluates the expression as a signal of 1000 samples a
// second: held before the first key, a line between keys, held after.
TEST(KeyExpr, FFmpegHoldsRunsAndHolds) {
  const std::string expr =
      KeyExpr({{.f = 24, .v = 0.2}, {.f = 48, .v = 0.8}, {.f = 60, .v = -0.4}}, 24, 12);
  // The single quotes keep the expression's commas from ending the filter.
  auto ran = osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                            {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                             "aevalsrc='" + expr + "':s=1000:d=4", "-f", "f32le", "-"});
  ASSERT_TRUE(ran.status) << ran.status.error().message() << "\n" << expr;
  std::vector<float> s(ran.output.size() / sizeof(float));
  std::memcpy(s.data(), ran.output.data(), s.size() * sizeof(float));
  // 4 s at 1000 samples a second; a shorter output would put the indices below out of range.
  ASSERT_EQ(s.size(), 4000u);
  // Keys at 1.5 s, 2.5 s and 3 s.
  EXPECT_FLOAT_EQ(s[0], 0.2f);
  EXPECT_FLOAT_EQ(s[1400], 0.2f);
  // 2 s is halfway from 0.2 to 0.8.
  EXPECT_NEAR(s[2000], 0.5, 1e-4);
  // 2.75 s is halfway from 0.8 down to -0.4.
  EXPECT_NEAR(s[2750], 0.2, 1e-4);
  EXPECT_FLOAT_EQ(s[3500], -0.4f);
}

}  // namespace
}  // namespace tulvo::audio
