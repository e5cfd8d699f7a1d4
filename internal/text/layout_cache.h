// The laid-out titles kept for drawing: every frame of a title clip, and
// several titles and sizes in turn, draw from one layout each.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal/engine/model/look.h"
#include "internal/errs/error.h"
#include "internal/text/title_set.h"

namespace tulvo::text {

using SetRef = std::shared_ptr<const titleSet>;

// Sets by titleKey, dropping the one stored longest ago (a hit does not
// renew it) beyond the capacity. The lock is held only to look up and to
// store, never while laying out: two tasks missing on one key both lay it
// out, and the later store replaces the earlier.
class SetCache {
 public:
  using Lay = std::function<errs::Result<titleSet>(const engine::Title&, int w, int h)>;
  explicit SetCache(Lay lay, std::size_t capacity = 64);

  // The stored set, else a fresh layout stored; a layout's error is
  // answered and nothing is stored.
  errs::Result<SetRef> Of(const engine::Title& t, int w, int h);

 private:
  Lay lay_;
  std::size_t capacity_;
  std::mutex setMu;
  std::map<std::string, SetRef, std::less<>> setsLRU;
  std::deque<std::string> setKeys;  // oldest stored first, each key once
};

// The title laid out at w × h in the face of its font, from the process's
// cache of 64 sets; the only error is that of FaceOf.
errs::Result<SetRef> SetOf(const engine::Title& t, int w, int h);

}  // namespace tulvo::text
