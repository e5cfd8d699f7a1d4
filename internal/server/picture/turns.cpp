#include <algorithm>

#include "internal/server/picture/comp_opts.h"

namespace tulvo::picture {

namespace {

// Where f lies in the repeating pattern, counted from the start of the
// stretch at At: below Len inside it.
int64_t phase(const Turns& t, int64_t f) {
  const int64_t len = std::max<int64_t>(t.Len, 1);
  const int64_t period = len * std::max<int64_t>(t.Every, 1);
  const int64_t r = (f - t.First - t.At * len) % period;
  return r < 0 ? r + period : r;
}

}  // namespace

bool Turns::Has(int64_t f) const { return phase(*this, f) < std::max<int64_t>(Len, 1); }

int64_t Turns::NextFrom(int64_t f) const {
  if (Has(f)) return f;
  return f + std::max<int64_t>(Len, 1) * std::max<int64_t>(Every, 1) - phase(*this, f);
}

}  // namespace tulvo::picture
