// The parts of an OTIO document the reader takes, each with its JSON form;
// every other key is passed over.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/indirect.h"
#include "internal/jsonform/record.h"

namespace tulvo::interchange {

// A count of units of 1/rate seconds: value 48 at rate 24 is 2 s. Left at its defaults it has rate
// 0 and so counts as 0 s.
struct otioRT {
  double rate = 0;
  double value = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("rate", &otioRT::rate), field("value", &otioRT::value)};
  }
};

// The seconds of a time value; 0 when it is absent or its rate is 0.
double Secs(const std::optional<otioRT>& t);

struct otioTR {
  std::optional<otioRT> start_time;
  std::optional<otioRT> duration;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("start_time", &otioTR::start_time),
                      field("duration", &otioTR::duration)};
  }
};

struct otioRef {
  std::string OTIO_SCHEMA;
  std::string target_url;
  // Where the media itself starts and how long it runs. It stands in for a clip's missing
  // source_range, and its start is what a clip's in point is counted from.
  std::optional<otioTR> available_range;
  // Kept as raw JSON, since a generator's parameters can have any shape; the reader looks for a
  // "text" string in it.
  nlohmann::json parameters;
  static constexpr auto fields() {
    using namespace jsonform;
    using R = otioRef;
    return std::tuple{field("OTIO_SCHEMA", &R::OTIO_SCHEMA), field("target_url", &R::target_url),
                      field("available_range", &R::available_range),
                      field("parameters", &R::parameters)};
  }
};

struct otioEffect {
  std::string OTIO_SCHEMA;
  std::string effect_name;
  // Optional, so that a missing scalar can be told from 0: 0 freezes the clip, a missing one
  // leaves the effect unread.
  std::optional<double> time_scalar;
  static constexpr auto fields() {
    using namespace jsonform;
    using E = otioEffect;
    return std::tuple{field("OTIO_SCHEMA", &E::OTIO_SCHEMA), field("effect_name", &E::effect_name),
                      field("time_scalar", &E::time_scalar)};
  }
};

struct otioMarker {
  std::string name;
  std::string color;
  std::string comment;
  // A marker without a range has no place and is passed over.
  std::optional<otioTR> marked_range;
  nlohmann::json metadata;
  static constexpr auto fields() {
    using namespace jsonform;
    using M = otioMarker;
    return std::tuple{field("name", &M::name), field("color", &M::color),
                      field("comment", &M::comment), field("marked_range", &M::marked_range),
                      field("metadata", &M::metadata)};
  }
};

// One item of any level: timeline, stack, track, clip, gap or transition.
struct OTIOItem {
  std::string OTIO_SCHEMA;
  std::string name;
  // "Audio" makes a sound track; any other text, the empty one too, makes a picture track.
  std::string kind;
  std::optional<otioTR> source_range;
  std::vector<OTIOItem> children;
  // Absent counts as enabled; an explicit false keeps the clip out of the result.
  std::optional<bool> enabled;
  // The entry under active_media_reference_key wins over media_reference; a key without an entry
  // falls back on the latter.
  std::map<std::string, otioRef> media_references;
  std::string active_media_reference_key;
  std::optional<otioRef> media_reference;
  // The parts of a transition before and after the cut; their sum is the length of the dissolve.
  std::optional<otioRT> in_offset;
  std::optional<otioRT> out_offset;
  std::vector<otioEffect> effects;
  std::vector<otioMarker> markers;
  nlohmann::json metadata;
  // Read from the root, where it gives the start time and, when its rate is one a timeline runs
  // at, the frame rate.
  std::optional<otioRT> global_start_time;
  // Held through Indirect because a type cannot contain itself by value; children can name the
  // type directly, as a vector may hold one that is still incomplete.
  jsonform::Indirect<OTIOItem> tracks;

  static constexpr auto fields() {
    using namespace jsonform;
    using I = OTIOItem;
    return std::tuple{
        field("OTIO_SCHEMA", &I::OTIO_SCHEMA),
        field("name", &I::name),
        field("kind", &I::kind),
        field("source_range", &I::source_range),
        field("children", &I::children),
        field("enabled", &I::enabled),
        field("media_references", &I::media_references),
        field("active_media_reference_key", &I::active_media_reference_key),
        field("media_reference", &I::media_reference),
        field("in_offset", &I::in_offset),
        field("out_offset", &I::out_offset),
        field("effects", &I::effects),
        field("markers", &I::markers),
        field("metadata", &I::metadata),
        field("global_start_time", &I::global_start_time),
        field("tracks", &I::tracks),
    };
  }
};

}  // namespace tulvo::interchange
