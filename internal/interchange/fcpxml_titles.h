// An FCPXML title's text style and place as the engine's title look, and
// FCPXML font names as our font ids.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/engine/model/look.h"
#include "internal/interchange/fcpxml_node.h"
#include "internal/interchange/xtimeline.h"

namespace tulvo::interchange {

// The look of a title element on the timeline's frame; none when the
// timeline has no frame size, as sizes and places are in its pixels.
std::optional<engine::Title> fcpTitleLook(const FXNode& title, const Xtimeline& x);

// The font id of a family and style (any style when empty), letter case
// aside: an embedded face, else a font found on the machine or in the open
// projects, else an embedded face of that family in another style; empty
// when none has the family.
std::string FontOfFamily(std::string_view family, std::string_view style);

}  // namespace tulvo::interchange
