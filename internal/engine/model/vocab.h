// The engine's name tables: every word a command, a check or the page may
// use, in the order messages list them. Fixed lists are constants; the maps
// and the assembled command docs are built on first use and never change
// afterwards, so every table is read without locks.
#pragma once

#include <re2/re2.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/lifecycle/machine.h"

namespace tulvo::engine {

inline constexpr auto Aspects =
    std::to_array<std::string_view>({"16:9", "9:16", "1:1", "4:3", "4:5", "2.39:1", "2:1"});

inline constexpr auto Eases =
    std::to_array<std::string_view>({"linear", "in", "out", "inout", "hold", "back"});

inline constexpr auto Blends =
    std::to_array<std::string_view>({"normal", "multiply", "screen", "overlay", "soft_light",
                                     "hard_light", "add", "difference", "darken", "lighten"});

// The values a clip's anim may key besides mask values and effect kinds.
inline constexpr auto Animatable = std::to_array<std::string_view>(
    {"scale",  "x",        "y",        "rot",        "rot_x", "rot_y", "opacity",
     "speed",  "exposure", "contrast", "saturation", "temp",  "tint",  "hue",
     "crop_l", "crop_r",   "crop_t",   "crop_b",     "pin0x", "pin0y", "pin1x",
     "pin1y",  "pin2x",    "pin2y",    "pin3x",      "pin3y", "gain",  "pan"});

// The corner pin's keyed values, x and y of each corner in pin order.
inline constexpr auto pinKeys = std::to_array<std::string_view>(
    {"pin0x", "pin0y", "pin1x", "pin1y", "pin2x", "pin2y", "pin3x", "pin3y"});

inline constexpr auto TitleIns = std::to_array<std::string_view>(
    {"fade", "pop", "slam", "rise", "slide_up", "slide_down", "slide_left", "slide_right",
     "typewriter", "flicker", "blur", "drop"});

inline constexpr auto TitleOuts = std::to_array<std::string_view>(
    {"fade", "pop", "zoom", "slide_up", "slide_down", "slide_left", "slide_right", "blur"});

inline constexpr auto Emphases =
    std::to_array<std::string_view>({"none", "pulse", "shake", "float"});

// The empty word means no box.
inline constexpr auto Boxes = std::to_array<std::string_view>({"", "line", "word", "block"});

inline constexpr auto NodeModes = std::to_array<std::string_view>({"serial", "parallel", "layer"});

// The empty word means no matte.
inline constexpr auto Mattes =
    std::to_array<std::string_view>({"", "alpha", "alpha_inverted", "luma", "luma_inverted"});

inline constexpr auto MotionSizes = std::to_array<std::string_view>({"1080p", "4k"});

// The checks that run after every edit.
inline constexpr auto FastChecks = std::to_array<std::string_view>(
    {"gaps", "flash", "offline", "overlap", "mid-line", "sync", "dissolve", "shot-change", "font",
     "title-time", "safe-area", "repeat", "face-edge", "filter"});

// A kind and its one-line doc, as agents and the page are shown them.
struct KindDoc {
  std::string_view Kind;
  std::string_view Doc;
};

// Each entry as "kind (doc)", joined by "; ".
std::string DocList(std::span<const KindDoc> list);

extern const std::span<const KindDoc> FXKinds;      // picture effects
extern const std::span<const KindDoc> Transitions;  // named cuts
extern const std::span<const KindDoc> Motions;      // camera moves

template <class V>
using Table = std::map<std::string, V, std::less<>>;

// Sound effect kinds accepted on clips and tracks.
const std::set<std::string, std::less<>>& AudioFXKinds();
// Brief item kinds and their docs.
const Table<std::string>& BriefKinds();

// What an allowed picture filter may not be given.
struct FilterLimit {
  std::vector<std::string> refused;  // options it may not use
  int by_place = 0;                  // options it takes by place
};
// Filters missing here refuse no options and take any by place.
const Table<FilterLimit>& filterLimits();

// The title looks: each a whole title style with empty text.
const Table<Title>& Looks();
const Table<std::string>& LookDocs();
// The faces that come with the editor, by font id, with their descriptions.
const Table<std::string>& Fonts();

// Whether a user font ("user:" and its name, as a title stores it) is there.
// Every font is until start-up replaces the test, once, before serving.
using FontTest = std::function<bool(std::string_view font)>;
bool FontFound(std::string_view font);
void SetFontFound(FontTest test);

// An id inside a timeline or proposal file read back.
const RE2& idRe();
// A keyed mask value's name: mask<i>.x and the like.
const RE2& maskKeyRe();
// A motion composition's name.
const RE2& motionName();

// A proposal's status, a word of the "proposal" machine.
using ProposalStatus = std::string;
const lifecycle::Machine& ProposalStates();
// Open or stale: laid over its timeline and still to be decided.
bool IsLive(std::string_view status);
// Kept, or kept and then undone.
bool IsKept(std::string_view status);

// The ratio of a listed aspect (2.39:1 gives 2.39); 0 for anything else.
double AspectRatio(std::string_view aspect);

struct FrameSize {
  int64_t width = 0;
  int64_t height = 0;
  bool operator==(const FrameSize&) const = default;
};

// The even frame of a listed aspect whose short side is 1080, or 2160 for
// the size "4k"; frames wider than 16:9 keep the 16:9 width.
errs::Result<FrameSize> FrameOf(std::string_view aspect, std::string_view size);

}  // namespace tulvo::engine
