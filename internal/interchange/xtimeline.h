// The interchange timeline: what every reader of an interchange file fills
// and the builder turns into a new timeline. In memory only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/jsonform/indirect.h"

namespace tulvo::interchange {

// One clip as read. Frame fields count at the timeline's Fps; From is in
// seconds of media time.
struct Xclip {
  bool Video = false;
  int64_t Track = 0;
  std::string Path;
  std::string Name;
  double From = 0;
  int64_t At = 0;
  int64_t Len = 0;
  int64_t Dissolve = 0;
  std::string title;
  jsonform::Indirect<engine::Motion> motion;
  bool adjustment = false;
  double gain = 0;
  jsonform::Indirect<engine::Layer> layer;
  jsonform::Indirect<engine::Grade> grade;
  int64_t fadeIn = 0;
  int64_t fadeOut = 0;
  jsonform::Indirect<engine::Title> look;
  engine::Anim anim;
  std::vector<engine::Effect> fx;
  double speed = 0;
  bool freeze = false;
  jsonform::Indirect<engine::Clip> whole;
  bool linked = false;
  int64_t lead = 0;
  // From and the keys already count from the cut, lead frames in: the
  // builder moves the head by exactly lead.
  bool fromCut = false;
  std::string Reel;
  int64_t tc = 0;
  int64_t tcNom = 0;
  int64_t under = 0;

  bool operator==(const Xclip&) const = default;
};

// What a refusal is of: a clip the timeline goes without; anything else
// the file had (a transition, effect, marker, line); or something that came
// in, read otherwise than the file has it.
enum class Left { other, clip, note };

// What of the file its reader leaves out or reads otherwise, and why in words.
struct Xrefused {
  std::string name;
  std::string why;
  Left kind = Left::other;

  bool operator==(const Xrefused&) const = default;
};

// Why a clip's times cannot be placed.
inline constexpr std::string_view kNoPlace = "its place is no time a timeline can hold";
inline constexpr std::string_view kNoLength = "its length is no time a timeline can hold";
inline constexpr std::string_view kNoIn = "its start in its media is no time a timeline can hold";
inline constexpr std::string_view kNoDissolve =
    "the dissolve into it is no time a timeline can hold";
inline constexpr std::string_view kUnderAFrame = "it is shorter than a frame";
inline constexpr std::string_view kBeforeStart = "it would start before the timeline does";

// Why a transition of the file is left out: a dissolve joins two clips.
inline constexpr std::string_view kTransitionAtStart =
    "it starts its track, with no clip before it to dissolve from";
inline constexpr std::string_view kTransitionFromGap =
    "it follows a gap, with no clip before it to dissolve from";
inline constexpr std::string_view kTransitionIntoGap =
    "it leads into a gap, with no clip after it to dissolve into";
inline constexpr std::string_view kTransitionAtEnd =
    "it ends its track, with no clip after it to dissolve into";
inline constexpr std::string_view kTransitionAfterTransition =
    "another transition follows it, with no clip between them";

// A rate a timeline can run at, the engine's own bounds.
inline bool TimelineRate(double fps) { return fps >= 1 && fps <= 240; }

struct Xtimeline {
  std::string Name;
  double Fps = 0;  // 0 or less: the file names no rate
  int64_t w = 0;
  int64_t h = 0;
  double start = 0;  // seconds, read only with hasStart
  bool hasStart = false;
  std::vector<Xclip> Clips;
  std::vector<engine::Marker> markers;
  bool keepTracks = false;
  std::vector<engine::Track> tracks;  // our own whole tracks, restored as they were
  bool fromZero = false;              // From counts from the media file's first frame
  std::vector<Xrefused> refused;      // in the order met

  bool operator==(const Xtimeline&) const = default;
};

}  // namespace tulvo::interchange
