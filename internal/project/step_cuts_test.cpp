/*
 * Tests stepsIn in two ways: on grey films whose cuts are known, and on pseudo-random films
 * against reference, which makes the same judgement with all frames in memory. The thresholds and
 * radii in reference are written out again by hand, so a change to those in step_cuts.cpp must be
 * made here too.
 */
#include "internal/project/step_cuts.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"

namespace tulvo::project {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Frames of one grey level each.
std::string greys(const std::vector<int>& levels, size_t bytes) {
  std::string out;
  for (int v : levels) out.append(bytes, char(v));
  return out;
}

std::vector<int> run(int from, int count, int step = 0) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(std::clamp(from + i * step, 0, 255));
  return out;
}

// Frames two apart are equal here, so the spans before and after a change measure 0. Only the
// median of the surrounding differences, as large as the change itself, keeps flicker from passing
// as a cut.
std::vector<int> flicker(int a, int b, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(i % 2 ? b : a);
  return out;
}

std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(StepsIn, FindsHardCutsAndPassesOverFadesAndFlatFilm) {
  struct Case {
    const char* name;
    std::vector<int> levels;
    std::vector<int64_t> steps;
  };
  // The hard cuts differ by 190 / 255 = 0.75 and 110 / 255 = 0.43, both sure steps. The fade moves
  // 3 / 255 = 0.012 a frame and is never even a candidate.
  const Case cases[] = {
      {"two hard cuts", joined({run(10, 25), run(200, 25), run(90, 25)}), {25, 50}},
      {"a fade of small even steps", run(0, 60, 3), {}},
      {"flat", run(128, 40), {}},
      {"one frame", run(0, 1), {}},
      // A step of 0.1 stands out against a still film around it.
      {"a small cut in a still film", joined({run(100, 30), run(126, 30)}), {30}},
      // The same change every frame is flicker, not a cut.
      {"flicker", flicker(100, 126, 40), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(stepsIn(greys(c.levels, 12), 12), c.steps) << c.name;
}

// The judgement of the whole frames as written, for checking the window.
std::vector<int64_t> reference(const std::vector<std::string>& f) {
  const int64_t n = int64_t(f.size());
  auto diff = [&](int64_t a, int64_t b) {
    a = std::clamp<int64_t>(a, 0, n - 1);
    b = std::clamp<int64_t>(b, 0, n - 1);
    // Whole numbers add up exactly in a double, and the divisions follow the same order as in
    // StepFinder, so both sides compare equal values with the thresholds.
    double sum = 0;
    for (size_t k = 0; k < f[a].size(); ++k)
      sum += std::abs(int((unsigned char)f[a][k]) - int((unsigned char)f[b][k]));
    return sum / double(f[a].size()) / 255.0;
  };
  std::vector<double> d(n, 0);
  for (int64_t i = 1; i < n; ++i) d[i] = diff(i - 1, i);
  std::vector<int64_t> out;
  for (int64_t i = 1; i < n; ++i) {
    if (d[i] < 0.05) continue;
    bool peak = true;
    for (int64_t j = std::max<int64_t>(1, i - 2); j <= std::min(i + 2, n - 1); ++j)
      if (j != i && d[j] > d[i]) peak = false;
    if (!peak) continue;
    std::vector<double> around;
    for (int64_t m = std::max<int64_t>(1, i - 10); m < std::min(i + 11, n); ++m)
      if (m < i - 1 || m > i + 1) around.push_back(d[m]);
    double local = 0.01;
    if (!around.empty()) {
      std::sort(around.begin(), around.end());
      local = std::max(0.01, around[around.size() / 2]);
    }
    const double near = std::max(diff(i - 3, i - 1), diff(i, i + 2));
    if (d[i] >= 0.28 || (d[i] >= 1.3 * near && d[i] >= 2.5 * local)) out.push_back(i);
  }
  return out;
}

// The frames stream through a short window; what it finds must be what the
// whole film would give, up to the last frames.
TEST(StepsIn, TheWindowFindsWhatTheWholeFilmGives) {
  // The fixed seed gives the same films on every run.
  std::mt19937 rng(7);
  // Up to 11 frames, all judging is left to Finish; 12 is the first length at which Add judges
  // one. 300 frames go round the 32 slots many times.
  for (int64_t n : {2, 5, 11, 12, 13, 40, 300}) {
    std::vector<std::string> frames;
    std::string all;
    int level = 100;
    for (int64_t i = 0; i < n; ++i) {
      // About one frame in five jumps by -60 to 59 levels, the others drift by at most 3. Even 60
      // levels plus the noise below is about 0.25, under the 0.28 of a sure step, so the neighbour
      // and local tests decide here.
      const int jump = rng() % 5 == 0 ? int(rng() % 120) - 60 : int(rng() % 7) - 3;
      level = std::clamp(level + jump, 0, 255);
      std::string fr(16, char(level));
      for (char& c : fr) c = char(std::clamp(level + int(rng() % 5) - 2, 0, 255));
      frames.push_back(fr);
      all += fr;
    }
    const std::vector<int64_t> want = reference(frames);
    EXPECT_EQ(stepsIn(all, 16), want) << n << " frames";
    // Two empty answers would agree and prove nothing, so the longer films must hold a step.
    EXPECT_FALSE(want.empty() && n >= 40) << "the film should hold steps";
  }
}

}  // namespace
}  // namespace tulvo::project
