// A timeline as a CMX3600 edit decision list: one event per clip of V1
// and the sound tracks (or of one named track), non-drop time code at the
// timeline's whole rate.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::interchange {

// The whole list, of the named track only when track is not empty. A clip
// whose times do not make whole frames is left out.
std::string EdlText(const engine::Sources& sources, const engine::Timeline& t,
                    std::string_view track);

// A reel of at most 8 characters for each source id, distinct across the
// ids: taken in byte order, a reel already given gains "2", "3", ….
std::map<std::string, std::string> Reels(std::vector<std::string> ids);

// An M2 line's frames per second: "048.0", "-024.0".
std::string M2Speed(double fps);

// A frame f at the timeline's rate, counted from the start of the source's
// media, as a source time-code frame at the nominal rate; none when it
// is not a finite count of whole frames.
std::optional<int64_t> SourceTC(int64_t nominal, double start, double srcFps, double timelineFps,
                                double f);

}  // namespace tulvo::interchange
