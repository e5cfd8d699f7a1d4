// One low-level edit command. One record serves every command: `op` names
// it and each command reads only the fields it needs. A plain field reads
// 0, "" or false when not given; an optional field tells "not given" (leave
// the value unchanged) from a given zero.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/jsonform/indirect.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {

// A new field needs both a member here and an entry in fields(), because the JSON form is
// described by that table alone. Choose a plain type where zero can mean "not given", and an
// optional where zero, false, "" or [] is something a caller may want to set.
struct Op {
  std::string op;
  std::string clip;
  std::vector<std::string> clips;
  std::string src;
  std::string media;
  // The frame numbers are plain, so a given 0 can't be told from a missing one. That is why
  // marker_set documents an at below 0 as the way to bring a marker to the start.
  int64_t in = 0;
  int64_t len = 0;
  int64_t at = 0;
  std::string v;
  std::string a;
  int64_t from = 0;
  int64_t to = 0;
  std::string track;
  std::vector<std::string> tracks;
  std::string edge;
  // Signed, in frames: for trim a positive delta is later, so 5 on the tail lengthens a clip and 5
  // on the head shortens it.
  int64_t delta = 0;
  bool ripple = false;
  // Optional because 0 dB is a level one may set, not the lack of one.
  std::optional<double> gain;
  std::optional<bool> off;
  std::optional<bool> lock;
  std::optional<bool> mute;
  std::string kind;
  std::string marker;
  std::string name;
  std::string note;
  std::string color;
  std::string by;
  std::optional<bool> agent;
  std::optional<int64_t> fade_in;
  std::optional<int64_t> fade_out;
  // Given as 0 it removes the dissolve, which a plain number couldn't ask for.
  std::optional<int64_t> dissolve;
  std::optional<double> exposure;
  std::optional<double> contrast;
  std::optional<double> saturation;
  std::optional<double> temp;
  std::optional<double> tint;
  std::optional<std::string> text;
  std::optional<double> size;
  std::optional<double> y;
  std::optional<bool> bold;
  std::optional<bool> band;
  std::optional<double> opacity;
  std::string blend;
  std::optional<double> scale;
  std::optional<double> pos_x;
  std::optional<double> pos_y;
  std::optional<double> crop_l;
  std::optional<double> crop_r;
  std::optional<double> crop_t;
  std::optional<double> crop_b;
  std::optional<double> radius;
  std::optional<bool> tile;
  // Needs no optional: an empty map means nothing was given, while a name with an empty list, as
  // in {"x":[]}, is kept and written, and clears that one value's keys.
  Anim anim;
  // Stands for the whole list, so [] clears the effects and an absent fx keeps them. A caller
  // changing one effect has to send the others along, as cmdEffect does.
  std::optional<std::vector<Effect>> fx;
  std::optional<double> speed;
  std::optional<bool> freeze;
  std::optional<int64_t> hold_at;
  jsonform::Indirect<Motion> motion;
  std::string look;
  // A std::map keeps its names sorted, so style is written in alphabetical order whatever order it
  // came in: size then bold comes out as bold then size.
  std::map<std::string, nlohmann::json> style;
  std::vector<PathPoint> path;
  std::optional<std::vector<AudioFX>> afx;
  std::optional<double> pan;
  std::optional<std::vector<int64_t>> route;
  std::optional<std::vector<PluginFX>> sound_plugins;
  std::optional<bool> solo;
  bool linked = false;
  std::vector<Clip> items;
  std::vector<Angle> angles;
  // Optional so that a given angle 0 isn't lost as a missing one.
  std::optional<int64_t> angle;
  bool sound = false;
  std::string target;
  std::string plate;
  std::optional<double> zoom;
  // Plain, so an amount of 0 reads as not given and is left out when the Op is written.
  double amount = 0;
  std::string dir;
  std::string value;
  // Optional because a key at frame 0 with value 0 is a proper key. cmdKeyframe refuses the
  // command when this or value is missing, and with remove it uses just the key's f.
  std::optional<Key> key;
  jsonform::Indirect<Effect> effect;
  bool remove = false;
  jsonform::Indirect<Grade> grade;
  std::optional<std::vector<Mask>> masks;
  std::optional<std::vector<Secondary>> secondaries;
  std::optional<std::vector<GradeVersion>> versions;
  std::optional<std::string> version;
  // Given as "" it takes the matte off; absent, it leaves the matte as it is.
  std::optional<std::string> matte;
  std::optional<double> rot;
  std::optional<double> rot_x;
  std::optional<double> rot_y;
  std::optional<double> persp;
  // Holds eight numbers, two for each corner from top left round to bottom left; a given [] takes
  // the pin off.
  std::optional<std::vector<double>> pin;
  std::optional<std::string> filter;
  std::optional<std::vector<PluginFX>> ofx;
  jsonform::Indirect<Clip> whole;
  jsonform::Indirect<Track> whole_track;
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<double> fps;

  // Compares member by member, and an optional holding 0 differs from an empty one, so an Op with
  // opacity 0 isn't equal to one without opacity. A member whose type has no == would leave this
  // operator deleted.
  bool operator==(const Op&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using O = Op;
    // The order here is the order of the written JSON, which the tests compare as exact text, so
    // moving an entry changes the output. op uses field and is written even when "", while
    // omitEmpty drops plain zeros, empty lists and unset optionals.
    return std::tuple{
        field("op", &O::op),
        omitEmpty("clip", &O::clip),
        omitEmpty("clips", &O::clips),
        omitEmpty("src", &O::src),
        omitEmpty("media", &O::media),
        omitEmpty("in", &O::in),
        omitEmpty("len", &O::len),
        omitEmpty("at", &O::at),
        omitEmpty("v", &O::v),
        omitEmpty("a", &O::a),
        omitEmpty("from", &O::from),
        omitEmpty("to", &O::to),
        omitEmpty("track", &O::track),
        omitEmpty("tracks", &O::tracks),
        omitEmpty("edge", &O::edge),
        omitEmpty("delta", &O::delta),
        omitEmpty("ripple", &O::ripple),
        omitEmpty("gain", &O::gain),
        omitEmpty("off", &O::off),
        omitEmpty("lock", &O::lock),
        omitEmpty("mute", &O::mute),
        omitEmpty("kind", &O::kind),
        omitEmpty("marker", &O::marker),
        omitEmpty("name", &O::name),
        omitEmpty("note", &O::note),
        omitEmpty("color", &O::color),
        omitEmpty("by", &O::by),
        omitEmpty("agent", &O::agent),
        omitEmpty("fade_in", &O::fade_in),
        omitEmpty("fade_out", &O::fade_out),
        omitEmpty("dissolve", &O::dissolve),
        omitEmpty("exposure", &O::exposure),
        omitEmpty("contrast", &O::contrast),
        omitEmpty("saturation", &O::saturation),
        omitEmpty("temp", &O::temp),
        omitEmpty("tint", &O::tint),
        omitEmpty("text", &O::text),
        omitEmpty("size", &O::size),
        omitEmpty("y", &O::y),
        omitEmpty("bold", &O::bold),
        omitEmpty("band", &O::band),
        omitEmpty("opacity", &O::opacity),
        omitEmpty("blend", &O::blend),
        omitEmpty("scale", &O::scale),
        omitEmpty("pos_x", &O::pos_x),
        omitEmpty("pos_y", &O::pos_y),
        omitEmpty("crop_l", &O::crop_l),
        omitEmpty("crop_r", &O::crop_r),
        omitEmpty("crop_t", &O::crop_t),
        omitEmpty("crop_b", &O::crop_b),
        omitEmpty("radius", &O::radius),
        omitEmpty("tile", &O::tile),
        omitEmpty("anim", &O::anim),
        omitEmpty("fx", &O::fx),
        omitEmpty("speed", &O::speed),
        omitEmpty("freeze", &O::freeze),
        omitEmpty("hold_at", &O::hold_at),
        omitEmpty("motion", &O::motion),
        omitEmpty("look", &O::look),
        omitEmpty("style", &O::style),
        omitEmpty("path", &O::path),
        omitEmpty("afx", &O::afx),
        omitEmpty("pan", &O::pan),
        omitEmpty("route", &O::route),
        omitEmpty("sound_plugins", &O::sound_plugins),
        omitEmpty("solo", &O::solo),
        omitEmpty("linked", &O::linked),
        omitEmpty("items", &O::items),
        omitEmpty("angles", &O::angles),
        omitEmpty("angle", &O::angle),
        omitEmpty("sound", &O::sound),
        omitEmpty("target", &O::target),
        omitEmpty("plate", &O::plate),
        omitEmpty("zoom", &O::zoom),
        omitEmpty("amount", &O::amount),
        omitEmpty("dir", &O::dir),
        omitEmpty("value", &O::value),
        omitEmpty("key", &O::key),
        omitEmpty("effect", &O::effect),
        omitEmpty("remove", &O::remove),
        omitEmpty("grade", &O::grade),
        omitEmpty("masks", &O::masks),
        omitEmpty("secondaries", &O::secondaries),
        omitEmpty("versions", &O::versions),
        omitEmpty("version", &O::version),
        omitEmpty("matte", &O::matte),
        omitEmpty("rot", &O::rot),
        omitEmpty("rot_x", &O::rot_x),
        omitEmpty("rot_y", &O::rot_y),
        omitEmpty("persp", &O::persp),
        omitEmpty("pin", &O::pin),
        omitEmpty("filter", &O::filter),
        omitEmpty("ofx", &O::ofx),
        omitEmpty("whole", &O::whole),
        omitEmpty("whole_track", &O::whole_track),
        omitEmpty("width", &O::width),
        omitEmpty("height", &O::height),
        omitEmpty("fps", &O::fps),
    };
  }
};

}  // namespace tulvo::engine
