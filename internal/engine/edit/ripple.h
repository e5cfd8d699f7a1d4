// Gaps opened or closed track by track within one command. A linked
// partner on a track outside the ripple follows the first ripple track
// that moves it, so a group spread over two ripple tracks carries it once,
// not once per track.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "internal/engine/edit/primitives.h"
#include "internal/engine/model/records.h"

namespace tulvo::engine {

class Ripple {
 public:
  // except: clips that stay put; batch: the tracks the command ripples.
  Ripple(IdSet except, IdSet batch) : except_(std::move(except)), batch_(std::move(batch)) {}

  // rippleShift of the track from f by d.
  void shift(Timeline& t, std::string_view track, int64_t f, int64_t d);

 private:
  IdSet except_;
  IdSet batch_;
  std::map<std::string, std::string, std::less<>> follows_;  // partner id → ripple track
};

}  // namespace tulvo::engine
