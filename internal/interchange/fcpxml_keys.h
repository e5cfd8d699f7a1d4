// FCPXML's keyframed parameters and retimes of a clip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/interchange/fcpxml_text.h"

namespace tulvo::interchange {

// The distinct frames of all the keys of the lists, ascending.
std::vector<int64_t> MergedFrames(const std::vector<const std::vector<engine::Key>*>& lists);

// A param element with one keyframe a frame, each line after indent
// spaces.
std::string FCPKeys2(std::string_view name, const std::vector<int64_t>& frames,
                     const std::function<std::string(int64_t)>& valueOf,
                     const std::function<std::string(int64_t)>& timeOf, int indent);

// The clip's timeMap when it is frozen, ramped or not at speed 1, else
// nothing: its times are clip frames at the rate, its values source frames
// after the media start.
std::string FCPTimeMap(const engine::Clip& c, const Seconds& media, int indent, double rate);

}  // namespace tulvo::interchange
