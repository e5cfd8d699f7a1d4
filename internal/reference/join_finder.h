// Where the shots of a film change: hard cuts and soft joins (dissolves,
// wipes), found from a few numbers and a tiny picture of every frame.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tulvo::reference {

// A frame's change against the one before it (0 for the first) and its
// mean luma, each 0 … 1.
struct refFrame {
  double diff = 0;
  double hist = 0;
  double luma = 0;
};

inline constexpr int kLookW = 32, kLookH = 18;
inline constexpr int kLookBytes = kLookW * kLookH * 3;

// A frame as a 32×18 RGB picture and a 64-bin colour histogram of its
// 64×36 pixels.
struct refLook {
  std::array<uint8_t, kLookBytes> rgb{};
  std::array<uint16_t, 64> hist{};
};

// One change of shot. A hard cut has at = from = to = the new shot's
// first frame; a soft join's from … to are the frames of the blend.
struct refJoin {
  int64_t at = 0, from = 0, to = 0;
  bool soft = false;
};

// The joins of a film sorted by at; own is its frame rate, level the
// change threshold as a fraction of a full change.
std::vector<refJoin> findJoins(const std::vector<refFrame>& frames,
                               const std::vector<refLook>& looks, double own, double level);

// How much the picture changes across the join, 0 … 1.
double changeAcross(const std::vector<refLook>& looks, const refJoin& join);

// The element at half the length of the sorted list (the upper middle one
// for an even length); 0 for none.
double medianOf(std::vector<double> v);

// The working set of findJoins and the measures it judges frames by; i, j,
// a, b and m are frame indices. n is the shorter of the two series.
struct joinFinder {
  const std::vector<refFrame>& frames;
  const std::vector<refLook>& looks;
  double level = 0, own = 0;

  int64_t n() const { return int64_t(std::min(frames.size(), looks.size())); }
  double step(int64_t i) const;
  double apart(int64_t i, int64_t j) const;
  double content(int64_t i, int64_t j) const;
  double alike(int64_t i, int64_t j) const;
  double along(int64_t a, int64_t b, int64_t m) const;
  bool standsAlone(int64_t i) const;
  bool comesBack(int64_t i) const;
  bool jumps(int64_t i) const;

  // Frames whose step stands out from their neighbourhood, in order.
  std::vector<int64_t> hardCuts() const;
  // The frames where a change across a window peaks, away from the clean
  // cuts, in order.
  std::vector<int64_t> softCentres(const std::vector<int64_t>& clean) const;
  // The clean ends (a, b) of a blend around c within one half-width w and
  // the bounds lo … hi; false when there is none.
  bool spanIn(int64_t c, int64_t w, int64_t lo, int64_t hi, int64_t& a, int64_t& b) const;
  bool softSpan(int64_t c, const std::vector<int64_t>& clean, int64_t& a, int64_t& b) const;
  double unlike(int64_t a, int64_t b) const;
  bool reallyACut(int64_t i, int64_t shotStart) const;
  std::vector<refJoin> joins() const;
};

}  // namespace tulvo::reference
