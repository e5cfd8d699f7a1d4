// The look records that hang off a clip: keys, effects, the layer, titles,
// motion compositions, sound effects, plug-in chains, masks, grades and
// grade nodes, with their JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/carver.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {

// A point [x, y] in parts of the frame or picture.
using Point = std::array<double, 2>;
// A colour triple [r, g, b].
using Triple = std::array<double, 3>;

// A key on a value's curve. Anim keeps lists of these by value name, while Title and UnitMove
// carry lists of their own.
struct Key {
  int64_t f = 0;
  double v = 0;
  std::string ease;

  // Defaulted equality goes member by member and compares doubles exactly, with no tolerance: 0.1
  // + 0.2 does not equal 0.3, and a key that holds a NaN is unequal even to its own copy. The
  // other records here that hold doubles behave the same way.
  bool operator==(const Key&) const = default;
  // The table pairs each JSON name with a member pointer, and the JSON form follows it rather than
  // the struct. A new member therefore needs a row here as well, or it stays out of the JSON,
  // although the defaulted operator== takes it in by itself.
  static constexpr auto fields() {
    using namespace jsonform;
    // The first two rows use field, so a 0 in them is stated in the JSON; ease uses omitEmpty and
    // drops out while it is empty.
    return std::tuple{field("f", &Key::f), field("v", &Key::v), omitEmpty("ease", &Key::ease)};
  }
};

// Keys by value name; a read carves the nodes beside its clips.
using Anim = std::map<std::string, std::vector<Key>, std::less<std::string>,
                      jsonform::ReadCarved<std::pair<const std::string, std::vector<Key>>>>;

// One flat record serves each kind of effect, and kind says which one it is. Numbers that a kind
// has no use for simply keep their default.
struct Effect {
  std::string kind;
  // Goes through field, unlike the other numbers, so an amount of 0 is spelled out in the JSON
  // instead of being implied by a missing key.
  double amount = 0;
  double size = 0;
  double angle = 0;
  double speed = 0;
  std::string color;
  double low = 0;
  double high = 0;
  bool invert = false;
  double choke = 0;
  double matte_blur = 0;
  bool no_spill = false;
  bool show_matte = false;

  bool operator==(const Effect&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using E = Effect;
    // For the omitEmpty rows a value at its default and a missing key come to the same thing, so a
    // reader cannot tell "set to 0" from "not set".
    return std::tuple{
        field("kind", &E::kind),
        field("amount", &E::amount),
        omitEmpty("size", &E::size),
        omitEmpty("angle", &E::angle),
        omitEmpty("speed", &E::speed),
        omitEmpty("color", &E::color),
        omitEmpty("low", &E::low),
        omitEmpty("high", &E::high),
        omitEmpty("invert", &E::invert),
        omitEmpty("choke", &E::choke),
        omitEmpty("matte_blur", &E::matte_blur),
        omitEmpty("no_spill", &E::no_spill),
        omitEmpty("show_matte", &E::show_matte),
    };
  }
};

// A clip's placement and compositing. An absent layer stands for opacity 1,
// scale 1 and the rest 0 (see Plain).
struct Layer {
  // A default-constructed Layer is not the same as an absent one: it has opacity 0 and scale 0,
  // where absence stands for 1 and 1. Code that creates a layer just to move a clip must set both
  // to 1 first.
  double opacity = 0;
  std::string blend;
  double scale = 0;
  double x = 0;
  double y = 0;
  double crop_l = 0;
  double crop_r = 0;
  double crop_t = 0;
  double crop_b = 0;
  double radius = 0;
  bool tile = false;
  double rot = 0;
  double rot_x = 0;
  double rot_y = 0;
  double persp = 0;
  // The vector's type does not fix its length, whereas Transform::Pin is an array of exactly
  // eight. Check the size before turning one into the other. An optional holding an empty vector
  // is also unequal to an unset one.
  std::optional<std::vector<double>> pin;  // eight numbers when set
  std::string matte;

  bool operator==(const Layer&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using L = Layer;
    // opacity and scale are the two rows with field, because their neutral value is 1 and not 0.
    // If an opacity of 0 were left out, a fully transparent clip could not be told from one with
    // no opacity given.
    return std::tuple{
        field("opacity", &L::opacity),   omitEmpty("blend", &L::blend),
        field("scale", &L::scale),       omitEmpty("x", &L::x),
        omitEmpty("y", &L::y),           omitEmpty("crop_l", &L::crop_l),
        omitEmpty("crop_r", &L::crop_r), omitEmpty("crop_t", &L::crop_t),
        omitEmpty("crop_b", &L::crop_b), omitEmpty("radius", &L::radius),
        omitEmpty("tile", &L::tile),     omitEmpty("rot", &L::rot),
        omitEmpty("rot_x", &L::rot_x),   omitEmpty("rot_y", &L::rot_y),
        omitEmpty("persp", &L::persp),   omitEmpty("pin", &L::pin),
        omitEmpty("matte", &L::matte),
    };
  }
};

// A set of keys for one property of some units of a title; Title::per holds a list of them.
struct UnitMove {
  std::vector<int64_t> units;
  int64_t stagger = 0;
  std::string prop;
  std::vector<Key> keys;

  bool operator==(const UnitMove&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using U = UnitMove;
    // prop and keys are written even when empty, whereas an empty units list and a stagger of 0
    // leave no trace in the JSON.
    return std::tuple{
        omitEmpty("units", &U::units),
        omitEmpty("stagger", &U::stagger),
        field("prop", &U::prop),
        field("keys", &U::keys),
    };
  }
};

// Serves both as the title on a clip and as the template type of Looks(). The templates leave text
// and look empty and set only what differs from the defaults below, so a 0 or an empty string here
// often just means that the look says nothing about it.
struct Title {
  std::string text;
  std::string look;
  double size = 0;
  double y = 0;
  double x = 0;
  // Not necessarily a hex colour: the outline look puts "none" here to get hollow letters, so code
  // that parses it has to accept that word.
  std::string color;
  bool bold = false;
  bool band = false;
  std::string font;
  std::string align;
  double width = 0;
  bool upper = false;
  double tracking = 0;
  double leading = 0;
  double stroke = 0;
  std::string stroke_color;
  double shadow = 0;
  std::string shadow_color;
  bool shadow_hard = false;
  double glow = 0;
  std::string glow_color;
  std::string box;
  std::string box_color;
  double box_opacity = 0;
  double box_radius = 0;
  double box_pad = 0;
  std::string highlight;
  std::vector<int64_t> words;
  std::string fill;
  std::string fill_to;
  double fill_angle = 0;
  bool fill_radial = false;
  std::string in;
  std::string out;
  int64_t in_len = 0;
  int64_t out_len = 0;
  // The looks use "word", "line" and "char" here, or leave it empty.
  std::string by;
  int64_t stagger = 0;
  std::vector<Point> path;
  double path_start = 0;
  std::vector<Key> path_keys;
  std::vector<UnitMove> per;
  // A flag of its own, apart from the entrance fields: the karaoke look sets it along with by =
  // "word" and a highlight colour.
  bool karaoke = false;
  std::vector<int64_t> word_at;
  std::string emphasis;

  bool operator==(const Title&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using T = Title;
    // text, size, y and color are stated even at their defaults; the remaining rows appear only
    // when set, which keeps a simple title short despite the many members.
    return std::tuple{
        field("text", &T::text),
        omitEmpty("look", &T::look),
        field("size", &T::size),
        field("y", &T::y),
        omitEmpty("x", &T::x),
        field("color", &T::color),
        omitEmpty("bold", &T::bold),
        omitEmpty("band", &T::band),
        omitEmpty("font", &T::font),
        omitEmpty("align", &T::align),
        omitEmpty("width", &T::width),
        omitEmpty("upper", &T::upper),
        omitEmpty("tracking", &T::tracking),
        omitEmpty("leading", &T::leading),
        omitEmpty("stroke", &T::stroke),
        omitEmpty("stroke_color", &T::stroke_color),
        omitEmpty("shadow", &T::shadow),
        omitEmpty("shadow_color", &T::shadow_color),
        omitEmpty("shadow_hard", &T::shadow_hard),
        omitEmpty("glow", &T::glow),
        omitEmpty("glow_color", &T::glow_color),
        omitEmpty("box", &T::box),
        omitEmpty("box_color", &T::box_color),
        omitEmpty("box_opacity", &T::box_opacity),
        omitEmpty("box_radius", &T::box_radius),
        omitEmpty("box_pad", &T::box_pad),
        omitEmpty("highlight", &T::highlight),
        omitEmpty("words", &T::words),
        omitEmpty("fill", &T::fill),
        omitEmpty("fill_to", &T::fill_to),
        omitEmpty("fill_angle", &T::fill_angle),
        omitEmpty("fill_radial", &T::fill_radial),
        omitEmpty("in", &T::in),
        omitEmpty("out", &T::out),
        omitEmpty("in_len", &T::in_len),
        omitEmpty("out_len", &T::out_len),
        omitEmpty("by", &T::by),
        omitEmpty("stagger", &T::stagger),
        omitEmpty("path", &T::path),
        omitEmpty("path_start", &T::path_start),
        omitEmpty("path_keys", &T::path_keys),
        omitEmpty("per", &T::per),
        omitEmpty("karaoke", &T::karaoke),
        omitEmpty("word_at", &T::word_at),
        omitEmpty("emphasis", &T::emphasis),
    };
  }
};

// An HTML composition drawn frame by frame.
struct Motion {
  std::string name;
  // The underscore is there because template is a C++ keyword. Only the member bears it, since the
  // row below gives the JSON name as a separate string.
  std::string template_;  // "template" in JSON
  // Values are free-form JSON. Comparing two motions uses nlohmann's equality, which treats the
  // numbers 1 and 1.0 as equal although their types differ.
  std::map<std::string, nlohmann::json> params;
  Anim keys;
  // A plain integer that is left out at 0, so seed 0 and no seed are one and the same here.
  // Recipe::seed is an optional and does keep the two apart.
  int64_t seed = 0;
  std::string size;
  std::map<std::string, std::string> inputs;
  std::string aspect;

  bool operator==(const Motion&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using M = Motion;
    return std::tuple{
        field("name", &M::name),         omitEmpty("template", &M::template_),
        omitEmpty("params", &M::params), omitEmpty("keys", &M::keys),
        omitEmpty("seed", &M::seed),     omitEmpty("size", &M::size),
        omitEmpty("inputs", &M::inputs), omitEmpty("aspect", &M::aspect),
    };
  }
};

// One flat record for the different sound effects, chosen by kind. Tracks hold them in a plain
// vector and clips in a boxed list, so a change of its size weighs on both.
struct AudioFX {
  std::string kind;
  double freq = 0;
  double gain = 0;
  double q = 0;
  double threshold = 0;
  double ratio = 0;
  double attack = 0;
  double release = 0;
  double makeup = 0;
  double amount = 0;
  double size = 0;
  double mix = 0;
  double ms = 0;
  double feedback = 0;
  double semitones = 0;
  double target = 0;

  bool operator==(const AudioFX&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using A = AudioFX;
    // Only kind is sure to be in the JSON. A gain of 0, for instance, is dropped and comes back as
    // the member's default, which is also 0.
    return std::tuple{
        field("kind", &A::kind),
        omitEmpty("freq", &A::freq),
        omitEmpty("gain", &A::gain),
        omitEmpty("q", &A::q),
        omitEmpty("threshold", &A::threshold),
        omitEmpty("ratio", &A::ratio),
        omitEmpty("attack", &A::attack),
        omitEmpty("release", &A::release),
        omitEmpty("makeup", &A::makeup),
        omitEmpty("amount", &A::amount),
        omitEmpty("size", &A::size),
        omitEmpty("mix", &A::mix),
        omitEmpty("ms", &A::ms),
        omitEmpty("feedback", &A::feedback),
        omitEmpty("semitones", &A::semitones),
        omitEmpty("target", &A::target),
    };
  }
};

// One plug-in of an OpenFX or VST3 chain.
struct PluginFX {
  std::string plugin;
  std::map<std::string, nlohmann::json> params;
  // Stored as "off" rather than "on" so that the default, false, is the ordinary case and needs no
  // key in the JSON.
  bool off = false;

  bool operator==(const PluginFX&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using P = PluginFX;
    return std::tuple{
        field("plugin", &P::plugin),
        omitEmpty("params", &P::params),
        omitEmpty("off", &P::off),
    };
  }
};

// Shared by clips and grade nodes: Clip::masks and Secondary::masks both hold lists of it.
struct Mask {
  std::string shape;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  double s = 0;
  double rot = 0;
  // Equality compares the points in order, so the same outline begun at another corner counts as a
  // different mask.
  std::vector<Point> points;
  double feather = 0;
  bool invert = false;
  std::string mode;
  // Starts at 0 and is left out at 0, so a mask whose opacity was never given looks exactly like
  // one set to 0.
  double opacity = 0;

  bool operator==(const Mask&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using M = Mask;
    return std::tuple{
        field("shape", &M::shape),
        omitEmpty("x", &M::x),
        omitEmpty("y", &M::y),
        omitEmpty("w", &M::w),
        omitEmpty("h", &M::h),
        omitEmpty("s", &M::s),
        omitEmpty("rot", &M::rot),
        omitEmpty("points", &M::points),
        omitEmpty("feather", &M::feather),
        omitEmpty("invert", &M::invert),
        omitEmpty("mode", &M::mode),
        omitEmpty("opacity", &M::opacity),
    };
  }
};

// Curves of [in, out] points per channel; a channel's curve applies to the
// master curve's output.
struct Curves {
  // The order of the two steps matters: where the master curve takes 0.5 to 0.6, a channel's curve
  // is then looked up at 0.6 and not at 0.5.
  std::vector<Point> m;
  std::vector<Point> r;
  std::vector<Point> g;
  std::vector<Point> b;

  bool operator==(const Curves&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using C = Curves;
    // A channel without points leaves no key, so curves with just one channel in use save only
    // that list.
    return std::tuple{
        omitEmpty("m", &C::m),
        omitEmpty("r", &C::r),
        omitEmpty("g", &C::g),
        omitEmpty("b", &C::b),
    };
  }
};

// The colour settings of a clip, a grade node, a saved version or a still. A default Grade has
// each number at 0, and as each row uses omitEmpty, nothing of it reaches the JSON.
struct Grade {
  double exposure = 0;
  double contrast = 0;
  double saturation = 0;
  double temp = 0;
  double tint = 0;
  double hue = 0;
  // The braces on these three are needed. A std::array of doubles without an initializer holds
  // indeterminate values in a plain "Grade g;", and equality and the JSON writer would then read
  // them.
  Triple lift{};
  Triple gamma{};
  Triple gain{};
  // Kept behind Indirect rather than as a direct member, so the four lists are not part of the
  // size of each Grade.
  jsonform::Indirect<Curves> curves;
  std::string lut;
  double lut_mix = 0;

  bool operator==(const Grade&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using G = Grade;
    return std::tuple{
        omitEmpty("exposure", &G::exposure),
        omitEmpty("contrast", &G::contrast),
        omitEmpty("saturation", &G::saturation),
        omitEmpty("temp", &G::temp),
        omitEmpty("tint", &G::tint),
        omitEmpty("hue", &G::hue),
        omitEmpty("lift", &G::lift),
        omitEmpty("gamma", &G::gamma),
        omitEmpty("gain", &G::gain),
        omitEmpty("curves", &G::curves),
        omitEmpty("lut", &G::lut),
        omitEmpty("lut_mix", &G::lut_mix),
    };
  }
};

// An HSL key: only pixels of this colour are graded.
struct Qualifier {
  // The limits are plain numbers with no check in the record. All zeros is still a qualifier,
  // different from having none: Secondary::key is an optional for that reason.
  double hue = 0;
  double hue_width = 0;
  double sat_lo = 0;
  double sat_hi = 0;
  double luma_lo = 0;
  double luma_hi = 0;
  double soft = 0;

  bool operator==(const Qualifier&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using Q = Qualifier;
    return std::tuple{
        omitEmpty("hue", &Q::hue),         omitEmpty("hue_width", &Q::hue_width),
        omitEmpty("sat_lo", &Q::sat_lo),   omitEmpty("sat_hi", &Q::sat_hi),
        omitEmpty("luma_lo", &Q::luma_lo), omitEmpty("luma_hi", &Q::luma_hi),
        omitEmpty("soft", &Q::soft),
    };
  }
};

// A grade node after the clip's own grade.
struct Secondary {
  // Held by value and written with field, so a node has a grade in the JSON even when it is
  // neutral. GradeVersion and Still hold theirs indirectly and may go without.
  Grade grade;
  std::optional<Qualifier> key;
  std::vector<Mask> masks;
  bool invert = false;
  std::string mode;
  // A new node starts with mix 0, and 0 is not written, so a missing key and a stored 0 are
  // indistinguishable on reading.
  double mix = 0;
  bool off = false;
  std::string label;

  bool operator==(const Secondary&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using S = Secondary;
    return std::tuple{
        field("grade", &S::grade),     omitEmpty("key", &S::key),
        omitEmpty("masks", &S::masks), omitEmpty("invert", &S::invert),
        omitEmpty("mode", &S::mode),   omitEmpty("mix", &S::mix),
        omitEmpty("off", &S::off),     omitEmpty("label", &S::label),
    };
  }
};

// A named copy of a grade together with its nodes, so that both can be put back as one.
struct GradeVersion {
  std::string name;
  jsonform::Indirect<Grade> grade;
  std::vector<Secondary> nodes;

  bool operator==(const GradeVersion&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using V = GradeVersion;
    return std::tuple{
        field("name", &V::name),
        omitEmpty("grade", &V::grade),
        omitEmpty("nodes", &V::nodes),
    };
  }
};

// One point of a tracked path.
struct PathPoint {
  // Written with field like the two coordinates below, because 0 is an ordinary value for a
  // point's place and should be visible as such.
  int64_t in = 0;
  double x = 0;
  double y = 0;
  double s = 0;
  double rot = 0;
  // The length is again not enforced by the type, so test both that it is set and that it holds
  // eight numbers before indexing.
  std::optional<std::vector<double>> corners;  // eight numbers when set
  double conf = 0;

  bool operator==(const PathPoint&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using P = PathPoint;
    return std::tuple{
        field("in", &P::in),         field("x", &P::x),         field("y", &P::y),
        omitEmpty("s", &P::s),       omitEmpty("rot", &P::rot), omitEmpty("corners", &P::corners),
        omitEmpty("conf", &P::conf),
    };
  }
};

// A clip's placement evaluated at one frame; never saved.
struct Transform {
  // These defaults are not the identity: a Transform left as constructed has scale 0 and opacity
  // 0, so whoever evaluates a clip has to fill in both.
  double Scale = 0;
  double X = 0;
  double Y = 0;
  double Rot = 0;
  double Opacity = 0;
  double RotX = 0;
  double RotY = 0;
  double Persp = 0;
  // Having no fields() table is what keeps this struct out of the JSON, so its members are free to
  // change without touching saved projects.
  std::optional<std::array<double, 8>> Pin;

  bool operator==(const Transform&) const = default;
};

}  // namespace tulvo::engine
