// What a clip element's FCPXML adjustments make of its clips: the layer
// and keyed values of its picture, the level of its sound, and keyframes
// and blend modes as the engine names them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/interchange/fcpxml_node.h"
#include "internal/interchange/xtimeline.h"

namespace tulvo::interchange {

// A keyframe's value text as a number, when it reads as one.
using FXPick = std::function<std::optional<double>(std::string_view value)>;

// The keyframes of the first keyframeAnimation under p as keys counted in
// frames from base (seconds, the clip's start) at the rate; keyframes that
// pick refuses, or whose frame is out of range, are left out.
std::vector<engine::Key> FCPKeyed(const FXNode& p, double base, double rate, const FXPick& pick);

// The blend named by an FCPXML mode number, or by a name as "Soft Light";
// empty when it names none.
std::string BlendOfFCP(std::string_view text);

// The element's blend, crop and transform on its video clip: its layer,
// when it differs from the plain one, and its keyed values in anim. w, h
// and fps are the timeline's.
void FCPVideoAdjust(const FXNode& el, const Xtimeline& x, Xclip& clip);

// The sound level in dB of the element's adjust-volume; 0 when it has none
// that reads.
double FCPGain(const FXNode& el);

}  // namespace tulvo::interchange
