// The records of the editing document: the project with its sources, bins
// and grade stills, and the timelines with their tracks, clips and markers,
// with their JSON form.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/look.h"
#include "internal/engine/model/mint.h"
#include "internal/jsonform/indirect.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/shared_list.h"

namespace tulvo::engine {

// One picture file of a source.
struct Media {
  // The five described members all use field, so an empty label or url still appears in the JSON
  // as an empty string.
  std::string key;
  std::string kind;
  std::string label;
  int64_t v = 0;
  std::string url;
  jsonform::UnknownKeys unknown;  // keys of a newer version, kept as read

  // Unknown keys take part in equality, so two records that differ only in a key this version does
  // not understand still count as different and the difference is not lost in a comparison.
  bool operator==(const Media&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using M = Media;
    return std::tuple{
        field("key", &M::key), field("kind", &M::kind), field("label", &M::label),
        field("v", &M::v),     field("url", &M::url),
    };
  }
  // Returns a pointer to the member that collects keys absent from the table above. The member has
  // no row of its own there, since it is not a key named "unknown". The other records with such a
  // member follow the same pattern.
  static constexpr auto unknownKeys() { return &Media::unknown; }
};

// The grey level of a source's picture: mean and the 1st and 99th percentile.
struct Luma {
  double mean = 0;
  double lo = 0;
  double hi = 0;
  jsonform::UnknownKeys unknown;  // keys of a newer version, kept as read

  bool operator==(const Luma&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("mean", &Luma::mean), field("lo", &Luma::lo), field("hi", &Luma::hi)};
  }
  static constexpr auto unknownKeys() { return &Luma::unknown; }
};

// The short summary of a source's sound. It has no member for unknown keys, unlike the Index that
// holds it, so there is nowhere to keep a key it does not know.
struct SoundBrief {
  double level_db = 0;
  int64_t pauses = 0;
  double bpm = 0;
  double tempo_sure = 0;

  bool operator==(const SoundBrief&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using S = SoundBrief;
    // A level of 0 dB and a count of 0 pauses are real findings, so both are stated. bpm and
    // tempo_sure are dropped at 0.
    return std::tuple{
        field("level_db", &S::level_db),
        field("pauses", &S::pauses),
        omitEmpty("bpm", &S::bpm),
        omitEmpty("tempo_sure", &S::tempo_sure),
    };
  }
};

// What analysis of a source found.
struct Index {
  std::string caption;
  Luma luma;
  std::vector<int64_t> cuts;
  // Left out while false, so an index without this key reads as not ready.
  bool ready = false;
  // An optional, so "no sound summary" stays distinct from a summary whose numbers all happen to
  // be 0.
  std::optional<SoundBrief> sound;
  jsonform::UnknownKeys unknown;  // keys of a newer version, kept as read

  bool operator==(const Index&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using I = Index;
    return std::tuple{
        field("caption", &I::caption), field("luma", &I::luma),       omitEmpty("cuts", &I::cuts),
        omitEmpty("ready", &I::ready), omitEmpty("sound", &I::sound),
    };
  }
  static constexpr auto unknownKeys() { return &Index::unknown; }
};

// One word of a transcript line, with its own place in the source. Line holds the words in a list
// beside the full text, and the two are stored separately, so an edit to one does not change the
// other.
struct Word {
  int64_t in = 0;
  int64_t out = 0;
  std::string text;
  double conf = 0;

  bool operator==(const Word&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using W = Word;
    return std::tuple{
        field("in", &W::in),
        field("out", &W::out),
        field("text", &W::text),
        omitEmpty("conf", &W::conf),
    };
  }
};

// One transcript line.
struct Line {
  int64_t in = 0;
  int64_t out = 0;
  std::string text;
  // May be empty for a line that has text but no timing per word; the key is then missing.
  std::vector<Word> words;
  std::string speaker;

  bool operator==(const Line&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using L = Line;
    return std::tuple{
        field("in", &L::in),
        field("out", &L::out),
        field("text", &L::text),
        omitEmpty("words", &L::words),
        omitEmpty("speaker", &L::speaker),
    };
  }
};

// A box as parts of the picture, x and y its top left corner.
struct Box {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;

  bool operator==(const Box&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    // All four numbers are written even at 0, as a box that touches the left or top edge has a
    // true 0 there.
    return std::tuple{field("x", &Box::x), field("y", &Box::y), field("w", &Box::w),
                      field("h", &Box::h)};
  }
};

// A described stretch of a source.
struct Shot {
  int64_t from = 0;
  int64_t to = 0;
  std::string text;
  // Each box is in parts of the picture, so it needs no change when the picture is shown at
  // another size.
  std::vector<Box> faces;

  bool operator==(const Shot&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using S = Shot;
    return std::tuple{
        field("from", &S::from),
        field("to", &S::to),
        field("text", &S::text),
        omitEmpty("faces", &S::faces),
    };
  }
};

// How a generated source was made.
struct Recipe {
  std::string code;
  std::string generator;
  std::map<std::string, nlohmann::json> params;
  // An optional, so that a seed of 0 is kept as a real seed and is not mistaken for none.
  std::optional<int64_t> seed;

  bool operator==(const Recipe&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using R = Recipe;
    return std::tuple{
        omitEmpty("code", &R::code),
        omitEmpty("generator", &R::generator),
        omitEmpty("params", &R::params),
        omitEmpty("seed", &R::seed),
    };
  }
};

// A named group of sources. It holds strings and not Source records, so copying or deleting a bin
// leaves the project's sources untouched.
struct Bin {
  std::string id;
  std::string name;
  std::vector<std::string> sources;
  jsonform::UnknownKeys unknown;  // keys of a newer version, kept as read

  bool operator==(const Bin&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    // The list is written even when empty, so an empty bin keeps its sources key.
    return std::tuple{field("id", &Bin::id), field("name", &Bin::name),
                      field("sources", &Bin::sources)};
  }
  static constexpr auto unknownKeys() { return &Bin::unknown; }
};

// A saved grade still.
struct Still {
  std::string id;
  std::string name;
  // The still has a grade and nodes of its own, not a reference to the clip they came from, so
  // later changes to that clip do not reach it.
  jsonform::Indirect<Grade> grade;
  std::vector<Secondary> nodes;
  std::string from;
  std::string timeline;
  int64_t at = 0;
  std::string made;
  jsonform::UnknownKeys unknown;  // keys of a newer version, kept as read

  bool operator==(const Still&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using S = Still;
    return std::tuple{
        field("id", &S::id),           field("name", &S::name),
        omitEmpty("grade", &S::grade), omitEmpty("nodes", &S::nodes),
        omitEmpty("from", &S::from),   omitEmpty("timeline", &S::timeline),
        field("at", &S::at),           omitEmpty("made", &S::made),
    };
  }
  static constexpr auto unknownKeys() { return &Still::unknown; }
};

// One medium of the project. Its frame fields count at its own fps.
struct Source {
  // First in the struct and first in the table, so the recipe leads the JSON of a generated
  // source; a source without one has no such key.
  jsonform::Indirect<Recipe> recipe;
  std::string id;
  std::string name;
  int64_t frames = 0;
  // A double that equality compares exactly: 23.976 and 24000/1001 are different rates here, and
  // so make two sources unequal.
  double fps = 0;
  std::string poster;
  std::string strip;
  std::string audio;
  std::string wave;
  std::vector<Media> media;
  Index index;
  std::vector<Line> lines;
  std::vector<Shot> shots;
  std::string heard;
  bool imported = false;
  std::string original;
  int64_t w = 0;
  int64_t h = 0;
  bool still = false;
  std::string matrix;
  std::string transfer;
  std::string colour;
  std::string codec;
  std::string camera;
  std::string shot;
  double tc = 0;
  bool vfr = false;
  int64_t channels = 0;
  std::string stamp;
  double gap = 0;
  int64_t proxy = 0;
  std::string compound;
  bool stacked = false;
  jsonform::UnknownKeys unknown;  // keys of a newer version, kept as read

  bool operator==(const Source&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using S = Source;
    // lines is written even when empty, while shots is dropped. Code that reads this JSON
    // elsewhere can expect the one but has to allow for the other's absence.
    return std::tuple{
        omitEmpty("recipe", &S::recipe),
        field("id", &S::id),
        field("name", &S::name),
        field("frames", &S::frames),
        field("fps", &S::fps),
        field("poster", &S::poster),
        field("strip", &S::strip),
        omitEmpty("audio", &S::audio),
        omitEmpty("wave", &S::wave),
        field("media", &S::media),
        field("index", &S::index),
        field("lines", &S::lines),
        omitEmpty("shots", &S::shots),
        omitEmpty("heard", &S::heard),
        omitEmpty("imported", &S::imported),
        omitEmpty("original", &S::original),
        omitEmpty("w", &S::w),
        omitEmpty("h", &S::h),
        omitEmpty("still", &S::still),
        omitEmpty("matrix", &S::matrix),
        omitEmpty("transfer", &S::transfer),
        omitEmpty("colour", &S::colour),
        omitEmpty("codec", &S::codec),
        omitEmpty("camera", &S::camera),
        omitEmpty("shot", &S::shot),
        omitEmpty("tc", &S::tc),
        omitEmpty("vfr", &S::vfr),
        omitEmpty("channels", &S::channels),
        omitEmpty("stamp", &S::stamp),
        omitEmpty("gap", &S::gap),
        omitEmpty("proxy", &S::proxy),
        omitEmpty("compound", &S::compound),
        omitEmpty("stacked", &S::stacked),
    };
  }
  static constexpr auto unknownKeys() { return &Source::unknown; }
};

// Where a timeline was copied from.
struct Parent {
  std::string id;
  int64_t rev = 0;

  bool operator==(const Parent&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("id", &Parent::id), field("rev", &Parent::rev)};
  }
};

// Clips refer to their track by its id string, as Clip::track, and are not stored inside it.
// Removing a track therefore removes none of its clips, and changing its id cuts them off from it.
struct Track {
  std::string id;
  std::string kind;
  std::string name;
  bool lock = false;
  bool mute = false;
  bool off = false;
  double gain = 0;
  bool solo = false;
  double pan = 0;
  // A plain vector, whereas Clip boxes its list of the same records; a timeline has clips in far
  // greater number than tracks, so the size matters there.
  std::vector<AudioFX> fx;

  bool operator==(const Track&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using T = Track;
    return std::tuple{
        field("id", &T::id),         field("kind", &T::kind),     field("name", &T::name),
        omitEmpty("lock", &T::lock), omitEmpty("mute", &T::mute), omitEmpty("off", &T::off),
        omitEmpty("gain", &T::gain), omitEmpty("solo", &T::solo), omitEmpty("pan", &T::pan),
        omitEmpty("fx", &T::fx),
    };
  }
};

// A marker is a record on the timeline itself. Its length is left out at 0, so a marker on a
// single point has no len key.
struct Marker {
  std::string id;
  int64_t at = 0;
  int64_t len = 0;
  std::string name;
  std::string note;
  std::string color;
  std::string by;
  bool agent = false;

  bool operator==(const Marker&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using M = Marker;
    return std::tuple{
        field("id", &M::id),     field("at", &M::at),           omitEmpty("len", &M::len),
        field("name", &M::name), omitEmpty("note", &M::note),   omitEmpty("color", &M::color),
        omitEmpty("by", &M::by), omitEmpty("agent", &M::agent),
    };
  }
};

// One camera angle of a multicam clip.
struct Angle {
  std::string src;
  int64_t offset = 0;
  std::string name;

  bool operator==(const Angle&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using A = Angle;
    // offset is stated even at 0, since an angle that needs no shift is an ordinary case.
    return std::tuple{field("src", &A::src), field("offset", &A::offset),
                      omitEmpty("name", &A::name)};
  }
};

// Most clips leave most of their lists and a few of their texts empty: those
// are boxed, so that a plain clip stays small. The flags sit together for
// the same reason; the field table, not the members' order, sets the JSON's.
struct Clip {
  std::string id;
  std::string track;
  std::string src;
  std::string media;
  // The clip covers at up to but not including at + len. With at = 100 and len = 50 it ends at
  // 150, so a second clip on the track may start at 150 without overlapping it.
  int64_t at = 0;
  int64_t in = 0;
  int64_t len = 0;
  std::string link;
  jsonform::BoxedList<AudioFX> afx;
  double pan = 0;
  jsonform::BoxedList<int64_t> route;
  jsonform::BoxedList<Angle> angles;
  int64_t angle = 0;
  double gain = 0;
  // Three bools in a row take 3 bytes plus 5 of padding before the next 8-byte integer. Placed
  // singly between 8-byte members they would cost 8 bytes each, 24 instead of 8, on the usual
  // 64-bit platforms.
  bool off = false;
  bool adjustment = false;
  bool freeze = false;
  int64_t fade_in = 0;
  int64_t fade_out = 0;
  int64_t dissolve = 0;
  jsonform::Indirect<Grade> grade;
  jsonform::Indirect<Title> title;
  jsonform::Indirect<Motion> motion;
  jsonform::Indirect<Layer> layer;
  Anim anim;
  std::vector<Effect> fx;
  double speed = 0;
  // An optional, because 0 is a valid number to hold from and must not be read as "not set".
  std::optional<int64_t> held_from;
  jsonform::BoxedList<Mask> masks;
  jsonform::BoxedList<Secondary> secondaries;
  jsonform::BoxedList<GradeVersion> versions;
  jsonform::BoxedText version;
  jsonform::BoxedText filter;
  jsonform::BoxedText filter_refused;
  jsonform::BoxedList<PluginFX> ofx;
  jsonform::BoxedList<PluginFX> sound_plugins;

  // Compares the whole clip in declaration order and stops at the first difference, so clips with
  // different ids are told apart at once, while equal ones are compared down to the last list.
  bool operator==(const Clip&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using C = Clip;
    // The order here departs from the members' on purpose: adjustment comes after motion and
    // freeze after speed. Moving a row changes the order of keys in saved files, while moving a
    // member does not.
    return std::tuple{
        field("id", &C::id),
        field("track", &C::track),
        field("src", &C::src),
        omitEmpty("media", &C::media),
        field("at", &C::at),
        field("in", &C::in),
        field("len", &C::len),
        omitEmpty("link", &C::link),
        omitEmpty("afx", &C::afx),
        omitEmpty("pan", &C::pan),
        omitEmpty("route", &C::route),
        omitEmpty("angles", &C::angles),
        omitEmpty("angle", &C::angle),
        omitEmpty("gain", &C::gain),
        omitEmpty("off", &C::off),
        omitEmpty("fade_in", &C::fade_in),
        omitEmpty("fade_out", &C::fade_out),
        omitEmpty("dissolve", &C::dissolve),
        omitEmpty("grade", &C::grade),
        omitEmpty("title", &C::title),
        omitEmpty("motion", &C::motion),
        omitEmpty("adjustment", &C::adjustment),
        omitEmpty("layer", &C::layer),
        omitEmpty("anim", &C::anim),
        omitEmpty("fx", &C::fx),
        omitEmpty("speed", &C::speed),
        omitEmpty("freeze", &C::freeze),
        omitEmpty("held_from", &C::held_from),
        omitEmpty("masks", &C::masks),
        omitEmpty("secondaries", &C::secondaries),
        omitEmpty("versions", &C::versions),
        omitEmpty("version", &C::version),
        omitEmpty("filter", &C::filter),
        omitEmpty("filter_refused", &C::filter_refused),
        omitEmpty("ofx", &C::ofx),
        omitEmpty("sound_plugins", &C::sound_plugins),
    };
  }
};

}  // namespace tulvo::engine

// Edits find clips by id, and a clip's group by its link.
template <>
struct tulvo::jsonform::ListKeys<tulvo::engine::Clip> {
  // This specialization must stand after Clip is complete and before Timeline first uses
  // SharedList<Clip>, which is why the namespace is closed and opened again around it. id is 0 and
  // link is 1, so count comes out as 2; a new key goes before count and needs its own case in
  // key().
  enum : std::size_t { id, link, count };
  // Returns a view into the clip's own string, so it is valid only as long as that clip lives and
  // the string is not changed.
  static std::string_view key(const tulvo::engine::Clip& c, std::size_t k) {
    // Any k other than id yields the link, so callers have to stay below count.
    return k == id ? c.id : c.link;
  }
};

namespace tulvo::engine {

// A timeline. A copy of the struct shares its clips with the original, each
// copied only when one of the two writes it (clips.edit); everything else
// saved is copied. The id reservation of a proposal laid over it is shared
// by copies too, and never saved.
struct Timeline {
  std::string id;
  std::string name;
  std::string project;
  double fps = 0;
  int64_t w = 0;
  int64_t h = 0;
  int64_t start = 0;
  // An ordinary vector, so each copy of the timeline copies its tracks in full, unlike the two
  // shared lists below.
  std::vector<Track> tracks;
  jsonform::SharedList<Clip> clips;
  // Shared with the revisions an undo list keeps, like the clips.
  jsonform::SharedList<Marker> markers;
  // Copied by value: two copies of a timeline start from the same counter and then count on
  // separately, so both can arrive at the same new id. The reservation in mint is shared for that
  // reason.
  int64_t next = 0;
  std::string updated;
  std::optional<Parent> parent;

  // Null unless a proposal is being laid over the timeline, so test it before use. Copies point to
  // the same Mint, and an id taken through one is taken for all of them. The pointer's reference
  // count is thread-safe, but the Mint behind it has no lock.
  std::shared_ptr<Mint> mint;

  // mint is kept out of the saved form by having no row here. The struct also declares no
  // operator==, unlike the other records in this file, so two timelines cannot be compared with
  // ==.
  static constexpr auto fields() {
    using namespace jsonform;
    using T = Timeline;
    return std::tuple{
        field("id", &T::id),
        field("name", &T::name),
        field("project", &T::project),
        field("fps", &T::fps),
        field("w", &T::w),
        field("h", &T::h),
        field("start", &T::start),
        field("tracks", &T::tracks),
        field("clips", &T::clips),
        field("markers", &T::markers),
        field("next", &T::next),
        field("updated", &T::updated),
        omitEmpty("parent", &T::parent),
    };
  }
};

// The body of the project file.
struct Project {
  std::string id;
  std::string name;
  double fps = 0;
  // Left out while false, so a project file without the key reads as having its rate set otherwise
  // than from footage.
  bool fps_from_footage = false;
  int64_t w = 0;
  int64_t h = 0;
  std::string created;
  int64_t proxy = 0;
  std::string agent_access;
  std::string autonomy;
  std::string ask_me;
  std::string colour_space;
  std::string working;
  std::string engine;
  std::string recording_names;
  std::vector<std::string> recording_hide;
  std::string recording_with;
  // The sources are held here by value with their transcripts and shots, so copying a Project
  // copies all of that text too; pass it by reference where a copy is not needed.
  std::vector<Source> sources;
  std::vector<Bin> bins;
  std::vector<Still> stills;
  jsonform::UnknownKeys unknown;  // keys of a newer version, kept as read

  bool operator==(const Project&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using P = Project;
    // sources and bins appear even when empty, while stills and the settings given as text vanish
    // when empty. A new setting should use omitEmpty as well, so that projects that do not use it
    // are saved as before.
    return std::tuple{
        field("id", &P::id),
        field("name", &P::name),
        field("fps", &P::fps),
        omitEmpty("fps_from_footage", &P::fps_from_footage),
        field("w", &P::w),
        field("h", &P::h),
        omitEmpty("created", &P::created),
        omitEmpty("proxy", &P::proxy),
        omitEmpty("agent_access", &P::agent_access),
        omitEmpty("autonomy", &P::autonomy),
        omitEmpty("ask_me", &P::ask_me),
        omitEmpty("colour_space", &P::colour_space),
        omitEmpty("working", &P::working),
        omitEmpty("engine", &P::engine),
        omitEmpty("recording_names", &P::recording_names),
        omitEmpty("recording_hide", &P::recording_hide),
        omitEmpty("recording_with", &P::recording_with),
        field("sources", &P::sources),
        field("bins", &P::bins),
        omitEmpty("stills", &P::stills),
    };
  }
  static constexpr auto unknownKeys() { return &Project::unknown; }
};

}  // namespace tulvo::engine
