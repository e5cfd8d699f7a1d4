// FCPXML storylines laid out in time: clip elements split into picture
// and sound clips, with their transitions, markers and retimes.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/interchange/fcpxml_node.h"
#include "internal/interchange/xtimeline.h"

namespace tulvo::interchange {

// The document's resources of a kind (asset and media, or effect) by id.
using FXMedia = std::map<std::string, FXNode, std::less<>>;

// Reads the storyline into x's clips and markers at x.Fps, which must be
// settled. Fails only on storylines nested deeper than kMaxStacks; every
// clip, transition, marker and effect left out is named in x.refused.
errs::Status FXWalk(const FXNode& spine, const FXMedia& media, const FXMedia& effects,
                    Xtimeline& x);

// Our own whole clip record that an element carries under
// "com.tulvo.clip"; none when it has none that decodes.
std::optional<engine::Clip> FCPWhole(const FXNode& el);

}  // namespace tulvo::interchange
