/*
 * Compares stamps as text; one without a "-" counts as a size in full.
 */
#include "internal/ops/stamps.h"

namespace tulvo::ops {

namespace {

std::string_view sizePart(std::string_view stamp) { return stamp.substr(0, stamp.find('-')); }

}  // namespace

bool SameSize(std::string_view a, std::string_view b) { return sizePart(a) == sizePart(b); }

}  // namespace tulvo::ops
