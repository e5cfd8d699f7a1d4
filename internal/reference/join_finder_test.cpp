#include "internal/reference/join_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace tulvo::reference {

bool operator==(const refJoin& x, const refJoin& y) {
  return x.at == y.at && x.from == y.from && x.to == y.to && x.soft == y.soft;
}
void PrintTo(const refJoin& j, std::ostream* os) {
  *os << (j.soft ? "soft " : "hard ") << j.at << " [" << j.from << ", " << j.to << "]";
}

namespace {

constexpr int kCells = kLookW * kLookH;

// A look from the colour of each cell; every cell stands for a flat 2×2
// block of the 64×36 frame, so it counts four times in the histogram.
refLook lookOf(const std::function<int(int cell, int ch)>& byte) {
  refLook l;
  for (int c = 0; c < kCells; ++c) {
    for (int ch = 0; ch < 3; ++ch) l.rgb[c * 3 + ch] = uint8_t(std::clamp(byte(c, ch), 0, 255));
    const uint8_t* p = &l.rgb[c * 3];
    l.hist[(p[0] / 64) * 16 + (p[1] / 64) * 4 + p[2] / 64] += 4;
  }
  return l;
}

// Noise between lo and hi, the same for the same seed.
refLook noise(int lo, int hi, uint32_t seed) {
  return lookOf([&](int, int) {
    seed = seed * 1664525u + 1013904223u;
    return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
  });
}

refLook flat(int v) {
  return lookOf([&](int, int) { return v; });
}

// The cross-fade from x to y at t.
refLook mix(const refLook& x, const refLook& y, double t) {
  return lookOf([&](int c, int ch) {
    const int k = c * 3 + ch;
    return int(std::lround(x.rgb[k] + (double(y.rgb[k]) - x.rgb[k]) * t));
  });
}

// The frames' numbers as the first pass measures them from these looks.
std::vector<refFrame> framesOf(const std::vector<refLook>& looks) {
  std::vector<refFrame> out(looks.size());
  for (size_t i = 0; i < looks.size(); ++i) {
    double luma = 0;
    for (int c = 0; c < kCells; ++c) {
      const uint8_t* p = &looks[i].rgb[c * 3];
      luma += (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255;
    }
    out[i].luma = luma / kCells;
    if (i == 0) continue;
    int diff = 0, hist = 0;
    for (int k = 0; k < kLookBytes; ++k) diff += std::abs(looks[i].rgb[k] - looks[i - 1].rgb[k]);
    for (int k = 0; k < 64; ++k) hist += std::abs(looks[i].hist[k] - looks[i - 1].hist[k]);
    out[i].diff = double(diff) / 765 / kCells;
    out[i].hist = 0.5 * hist / 2304;
  }
  return out;
}

struct Film {
  std::vector<refLook> looks;
  Film& hold(const refLook& l, int frames) {
    looks.insert(looks.end(), size_t(frames), l);
    return *this;
  }
  // frames pictures strictly between x and y, then y itself.
  Film& fade(const refLook& x, const refLook& y, int frames) {
    for (int i = 1; i <= frames; ++i) looks.push_back(mix(x, y, double(i) / (frames + 1)));
    looks.push_back(y);
    return *this;
  }
};

const refLook A = noise(20, 110, 1), B = noise(140, 240, 2), C = noise(60, 200, 3);

// A white and black caption over rows of cells from..17 of A.
refLook captioned(int from) {
  return lookOf([&](int c, int ch) {
    if (c / kLookW < from) return int(A.rgb[c * 3 + ch]);
    return (c % 2) ? 255 : 0;
  });
}

TEST(FindJoins, HardCuts) {
  struct Case {
    const char* name;
    Film film;
    double level;
    std::vector<refJoin> want;
  } cases[] = {
      // The median of an empty neighbourhood is 0.
      {"two frames", Film().hold(A, 1).hold(B, 1), 0.28, {{1, 1, 1, false}}},
      {"two frames under the level", Film().hold(A, 1).hold(B, 1), 0.9, {}},
      {"clean cut", Film().hold(A, 20).hold(B, 20), 0.28, {{20, 20, 20, false}}},
      {"a lone bright frame comes back",
       Film().hold(A, 10).hold(flat(250), 1).hold(A, 10),
       0.28,
       {}},
      {"a cut three frames after a cut",
       Film().hold(A, 20).hold(B, 3).hold(C, 20),
       0.28,
       {{20, 20, 20, false}}},
      {"a cut four frames after a cut",
       Film().hold(A, 20).hold(B, 4).hold(C, 20),
       0.28,
       {{20, 20, 20, false}, {24, 24, 24, false}}},
      // Three rows of cells change: the rest of the picture held still.
      {"a lower-third caption", Film().hold(A, 20).hold(captioned(15), 20), 0.05, {}},
      {"a caption over most of the picture",
       Film().hold(A, 20).hold(captioned(6), 20),
       0.05,
       {{20, 20, 20, false}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findJoins(framesOf(c.film.looks), c.film.looks, 24, c.level), c.want) << c.name;
}

TEST(FindJoins, SoftJoins) {
  const refLook dark = noise(0, 10, 4);
  struct Case {
    const char* name;
    Film film;
    std::vector<int> spikes;  // frames whose step is made a full change
    std::vector<refJoin> want;
  } cases[] = {
      // 19 and 26 are the clean ends of the blend.
      {"cross-fade", Film().hold(A, 20).fade(A, B, 6).hold(B, 20), {}, {{23, 20, 25, true}}},
      {"flat cross-fade",
       Film().hold(flat(20), 20).fade(flat(20), flat(200), 6).hold(flat(200), 20),
       {},
       {{23, 20, 25, true}}},
      // A spike anywhere else would be a cut.
      {"a hard candidate inside a blend",
       Film().hold(flat(20), 20).fade(flat(20), flat(200), 6).hold(flat(200), 20),
       {24},
       {{23, 20, 25, true}}},
      {"a hard candidate right after a blend",
       Film().hold(flat(20), 20).fade(flat(20), flat(200), 6).hold(flat(200), 20),
       {26},
       {{23, 20, 25, true}}},
      // Not a blend; its nearly flat start makes a hard cut instead.
      {"a fade up from dark",
       Film().hold(dark, 20).fade(dark, B, 6).hold(B, 20),
       {},
       {{21, 21, 21, false}}},
      {"a dissolve of 3.5 s", Film().hold(A, 40).fade(A, B, 84).hold(B, 40), {}, {}},
  };
  for (const auto& c : cases) {
    auto frames = framesOf(c.film.looks);
    for (int s : c.spikes) frames[s].diff = frames[s].hist = 1;
    EXPECT_EQ(findJoins(frames, c.film.looks, 24, 0.28), c.want) << c.name;
  }
}

TEST(FindJoins, EqualFarValuesMakeOneCentre) {
  // far is the same at frames 9, 10 and 11 across the two-frame blend.
  Film film = Film().hold(A, 10).fade(A, B, 1).hold(B, 10);
  const auto frames = framesOf(film.looks);
  const joinFinder f{frames, film.looks, 0.28, 8};
  EXPECT_EQ(f.softCentres({}), std::vector<int64_t>{9});
}

TEST(ChangeAcross, ComparesTheFramesAroundTheJoin) {
  const std::vector<refLook> looks = {flat(0), flat(0), flat(255), flat(255)};
  struct Case {
    refJoin join;
    double want;
  } cases[] = {
      {{2, 2, 2, false}, 1},
      {{1, 1, 2, true}, 1},
      // The ends are held inside the film.
      {{0, 0, 3, true}, 1},
      {{3, 3, 3, false}, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(changeAcross(looks, c.join), c.want) << c.join.at;
}

}  // namespace
}  // namespace tulvo::reference
