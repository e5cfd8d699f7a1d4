// Where the shots of a film change: hard cuts and soft joins (dissolves,
// wipes), found from a few numbers and a tiny picture of every frame.
#pragma once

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

}  // namespace tulvo::reference
