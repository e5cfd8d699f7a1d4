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

// A clip that is frozen, ramped or not at speed 1, which gets a timeMap.
bool FCPRetimed(const engine::Clip& c);

// The start of a retimed clip's element whose head starts head frames
// before its cut: its local time, which the map turns into media time.
Seconds FCPMappedStart(const engine::Clip& c, const Seconds& media, int64_t head, double rate);

// The clip's timeMap when it is retimed, else nothing. Its times run in
// the element's local time from FCPMappedStart, its values are media
// times within the media's mediaLen frames, and it reaches over the head
// and tail a dissolve draws on.
std::string FCPTimeMap(const engine::Clip& c, const Seconds& media, int64_t head, int64_t tail,
                       int64_t mediaLen, int indent, double rate);

}  // namespace tulvo::interchange
