/*
 * Changes a timeline's name, frame size and rate from one command, in that order, and stops at the
 * first refusal. Parts the command leaves out stay as they are, and a new rate is handed to
 * retime.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/retime.h"
#include "internal/engine/edit/structure.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += textfmt::decode(s, i).len) ++n;
  return n;
}

bool frameSide(int64_t v) { return v >= 16 && v <= 16384 && v % 2 == 0; }

}  // namespace

errs::Status cmdTimelineSet(Ctx& x) {
  const Op& o = x.op;
  const std::string name = textfmt::TrimSpace(o.name);
  if (!name.empty()) {
    if (codePoints(name) > 200) return fail("a timeline's name is up to 200 characters");
    x.t.name = name;
  }
  if (o.width || o.height) {
    // A side that is not given keeps its present value, but both sides are tested.
    const int64_t w = o.width.value_or(x.t.w), h = o.height.value_or(x.t.h);
    if (!frameSide(w) || !frameSide(h))
      return fail("a frame is 16 to 16384 pixels each way, in even numbers");
    x.t.w = w;
    x.t.h = h;
  }
  // Both tests are written as negations so that NaN, which fails every comparison, ends in the
  // refusal.
  if (o.fps && !(std::abs(*o.fps - x.t.fps) <= 0.0001)) {
    if (!(*o.fps >= 1 && *o.fps <= 240)) return fail("a rate is 1 to 240 frames a second");
    retime(x.t, *o.fps);
  }
  return {};
}

}  // namespace tulvo::engine
