// A timeline as an OTIO document: what OTIO can say in its own schemas,
// the rest of our clips and tracks under the metadata key "tulvo".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/interchange/file_url.h"

namespace tulvo::interchange {

// What the writers read of the project beside the timeline: its sources as
// stored and where a stored media path lies.
struct ProjectFiles {
  engine::Sources sources;
  FileOf file;
};

// The document before it is written. Objects built here keep their keys in
// byte order; the engine's records sit in it as their own JSON text (a
// binary value) so that they keep their own key order.
nlohmann::json toOTIO(const ProjectFiles& project, const engine::Timeline& t);

// The document as bytes: two spaces a level, a line feed at the end.
std::string OtioBytes(const ProjectFiles& project, const engine::Timeline& t);

// The media URL and media start frame of a clip's source at the rate: the
// imported file for the main picture, else the sound file when sound is
// asked for, else the media entry with the key.
std::pair<std::string, int64_t> mediaOf(const ProjectFiles& project, const engine::Source& s,
                                        std::string_view key, bool sound, double rate);

}  // namespace tulvo::interchange
