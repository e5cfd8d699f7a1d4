// A reference film's shots described from what its passes and its sound
// gave: where they start and why, their movement, light and colour, the
// pacing, the beat grid and the words on screen.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/audio/hearing.h"
#include "internal/reference/join_finder.h"
#include "internal/reference/pictures.h"
#include "internal/server/reference/contact_sheets.h"
#include "internal/server/reference/passes.h"
#include "internal/server/reference/structure.h"

namespace tulvo::server_reference {

// A frame darker than this is black.
inline constexpr double kDark = 0.045;

// The shots from the joins, with a cut in the middle of each run of at
// least two dark frames inside the film that no join meets.
ShotBounds ShotsOf(const std::vector<reference::refFrame>& frames,
                   const std::vector<reference::refJoin>& joins);

// Runs of words seen on samples at six a second lasting at least half a
// second, in frames at fps from the source's start (the range starts
// from seconds into it).
std::vector<refSpan> WordSpans(const std::vector<reference::refMark>& marks, double from,
                               double fps);

// What the description is made from; frames are counted at own from the
// range's start, which lies from seconds into the source.
struct Reading {
  const FirstPass& pass;
  const std::vector<reference::refJoin>& joins;
  const ShotBounds& shots;
  std::vector<refSpan> words;             // as WordSpans gives them
  std::optional<audio::Hearing> hearing;  // at fps, from the source's start
  std::map<int64_t, std::string> sheets;  // shot index → its contact sheet
  double own = 0, fps = 0, from = 0;
};

// Fills the structure's frames, shots, cuts, pacing, music, words, palette
// and the format's rate and length, in frames at fps from the range's start.
void Describe(const Reading& r, Structure& out);

}  // namespace tulvo::server_reference
