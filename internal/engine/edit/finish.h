// The finishing fields of the set command: a clip's sound chain and
// routing, its grade versions, and its picture finishing (grade, masks,
// grade nodes, plug-ins, filter, 3D turn, matte and corner pin), with the
// checks of grades, masks and nodes that grade versions share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Applies the command's finishing fields to the clip in place, in their
// fixed order; the first refusal ends it.
errs::Status setFinish(const Sources& sources, const Timeline& t, Clip& c, const Op& op);

// Bounds of the grade's numbers and its curves; drops curves whose four
// lists are empty.
errs::Status checkGrade(Grade& g);
errs::Status checkMasks(const std::vector<Mask>& masks);
// Grade nodes after the clip's own, numbered from 2; stores "serial" as the
// empty mode.
errs::Status checkNodes(std::vector<Secondary>& nodes);

// The keyframes to keep when a clip's masks change from was to now: keys
// of a removed mask go, those of later masks move down one.
Anim maskKeysAfter(const Anim& anim, const std::vector<Mask>& was, const std::vector<Mask>& now);

// The place in was of the one mask whose removal leaves now, or -1.
int64_t removedAt(const std::vector<Mask>& was, const std::vector<Mask>& now);

bool sameMask(const Mask& a, const Mask& b);

// A keyed mask value's name, "mask" + n + "." + rest.
struct MaskKey {
  int64_t n = 0;
  std::string rest;
};
std::optional<MaskKey> maskKey(std::string_view name);

// The clip's track matte kind; empty for none.
std::string MatteKind(const Clip& c);

}  // namespace tulvo::engine
