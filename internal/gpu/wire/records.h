// The records of the GPU helper's requests, as the backend writes them and
// the helper reads them. Each field table lists the keys in the order they
// are written; fields the backend holds as 64-bit floats are doubles, those
// it holds as 32-bit floats are floats, and integers have the helper's width.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/gpu/wire/form.h"
#include "internal/jsonform/indirect.h"
#include "internal/jsonform/record.h"

namespace tulvo::gpu {

using RGB = std::array<float, 3>;

// One picture in the shared file.
struct wirePic {
  std::uint64_t off = 0;
  std::uint32_t w = 0, h = 0;
  std::string fmt;  // "f32", "rgba8", "rgba16", "yuv" or "under"
  std::optional<Form> yuv;

  friend bool operator==(const wirePic&, const wirePic&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("off", &wirePic::off), field("w", &wirePic::w), field("h", &wirePic::h),
                      field("fmt", &wirePic::fmt), omitEmpty("yuv", &wirePic::yuv)};
  }
};

// One effect of a layer.
struct FX {
  std::string kind;
  float v = 0;
  std::vector<std::int32_t> boxes;
  std::uint32_t f = 0;
  std::optional<RGB> tint;
  std::array<float, 4> p{};
  std::array<std::int32_t, 2> i{};
  std::vector<std::array<float, 4>> bands;

  friend bool operator==(const FX&, const FX&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("kind", &FX::kind),      omitEmpty("v", &FX::v),
                      omitEmpty("boxes", &FX::boxes), omitEmpty("f", &FX::f),
                      omitEmpty("tint", &FX::tint),   field("p", &FX::p),
                      field("i", &FX::i),             omitEmpty("bands", &FX::bands)};
  }
};

// One placement of a picture on the canvas.
struct wireXf {
  double w = 0, h = 0, cx = 0, cy = 0, rot = 0;
  std::optional<std::array<double, 9>> inv;  // canvas pixels to picture coordinates

  friend bool operator==(const wireXf&, const wireXf&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("w", &wireXf::w),   field("h", &wireXf::h),
                      field("cx", &wireXf::cx), field("cy", &wireXf::cy),
                      field("rot", &wireXf::rot), omitEmpty("inv", &wireXf::inv)};
  }
};

struct Wheels {
  std::array<double, 3> gain{}, lift{}, gamma{};

  friend bool operator==(const Wheels&, const Wheels&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("gain", &Wheels::gain), field("lift", &Wheels::lift),
                      field("gamma", &Wheels::gamma)};
  }
};

// A 3-D look-up table in the shared file.
struct Lut {
  std::uint64_t off = 0;
  std::uint32_t n = 0;

  friend bool operator==(const Lut&, const Lut&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("off", &Lut::off), field("n", &Lut::n)};
  }
};

// A primary grade.
struct wireGrade {
  std::array<double, 12> m{};  // 3 × 4 colour matrix, row by row
  std::optional<Wheels> wheels;
  std::optional<std::uint64_t> curve;  // offset of 3 × 1025 curve samples
  std::optional<Lut> lut;
  float mix = 1;

  friend bool operator==(const wireGrade&, const wireGrade&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("m", &wireGrade::m), omitEmpty("wheels", &wireGrade::wheels),
                      omitEmpty("curve", &wireGrade::curve), omitEmpty("lut", &wireGrade::lut),
                      field("mix", &wireGrade::mix)};
  }
};

// A blurred copy of a layer's picture behind it, covering the canvas.
struct Fill {
  wireXf xs;
  std::vector<std::int32_t> boxes;  // box-blur radii, in order

  friend bool operator==(const Fill&, const Fill&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("xs", &Fill::xs), omitEmpty("boxes", &Fill::boxes)};
  }
};

// An HSL key; a test whose bounds are all 0 is off.
struct Qualifier {
  float hue = 0, hue_width = 0, sat_lo = 0, sat_hi = 0, luma_lo = 0, luma_hi = 0, soft = 0;

  friend bool operator==(const Qualifier&, const Qualifier&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("hue", &Qualifier::hue),         field("hue_width", &Qualifier::hue_width),
                      field("sat_lo", &Qualifier::sat_lo),   field("sat_hi", &Qualifier::sat_hi),
                      field("luma_lo", &Qualifier::luma_lo), field("luma_hi", &Qualifier::luma_hi),
                      field("soft", &Qualifier::soft)};
  }
};

// One secondary grade node of a layer.
struct wireNode {
  std::optional<wireGrade> grade;
  std::optional<std::uint64_t> plane;  // offset of the window plane
  std::optional<Qualifier> key;
  bool invert = false;
  std::uint32_t mode = 0;  // 0 serial, 1 parallel, 2 layer
  float mix = 0;

  friend bool operator==(const wireNode&, const wireNode&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{omitEmpty("grade", &wireNode::grade), omitEmpty("plane", &wireNode::plane),
                      omitEmpty("key", &wireNode::key),     omitEmpty("invert", &wireNode::invert),
                      field("mode", &wireNode::mode),       field("mix", &wireNode::mix)};
  }
};

// A picture the helper keeps from frame to frame for an echo or a trail.
struct State {
  std::string key;
  bool reset = false;
  float fade = 0;
  std::optional<RGB> tint;

  friend bool operator==(const State&, const State&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("key", &State::key), omitEmpty("reset", &State::reset),
                      field("fade", &State::fade), omitEmpty("tint", &State::tint)};
  }
};

struct wireLayer;

// A track matte: the layer carrying it shows only through it.
struct wireMatte {
  jsonform::Indirect<wireLayer> layer;  // the matte source, none when it has no picture
  bool luma = false;
  bool inv = false;
  float alpha = 0;

  friend bool operator==(const wireMatte&, const wireMatte&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{omitEmpty("layer", &wireMatte::layer), omitEmpty("luma", &wireMatte::luma),
                      omitEmpty("inv", &wireMatte::inv), field("alpha", &wireMatte::alpha)};
  }
};

// One layer of a frame, drawn bottom first.
struct wireLayer {
  wirePic pic;
  std::array<std::uint32_t, 4> rect{};  // x0, y0, x1, y1 in canvas pixels
  std::array<double, 4> crop{};         // left, top, right, bottom of the picture
  double round = 0;
  bool tile = false;
  std::vector<wireXf> xs;
  std::optional<wireGrade> grade;
  std::optional<std::uint64_t> mask;  // offset of the mask plane
  std::vector<FX> fx;
  std::uint32_t mode = 0;  // blend mode
  float af = 0;            // opacity
  std::optional<Fill> fill;
  std::vector<wireNode> nodes;
  std::optional<State> echo, trail;
  std::optional<wireMatte> matte;
  bool under = false;  // an adjustment layer

  friend bool operator==(const wireLayer&, const wireLayer&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("pic", &wireLayer::pic),         field("rect", &wireLayer::rect),
                      field("crop", &wireLayer::crop),       field("round", &wireLayer::round),
                      field("tile", &wireLayer::tile),       field("xs", &wireLayer::xs),
                      omitEmpty("grade", &wireLayer::grade), omitEmpty("mask", &wireLayer::mask),
                      omitEmpty("fx", &wireLayer::fx),       field("mode", &wireLayer::mode),
                      field("af", &wireLayer::af),           omitEmpty("fill", &wireLayer::fill),
                      omitEmpty("nodes", &wireLayer::nodes), omitEmpty("echo", &wireLayer::echo),
                      omitEmpty("trail", &wireLayer::trail), omitEmpty("matte", &wireLayer::matte),
                      omitEmpty("under", &wireLayer::under)};
  }
};

// The frame request.
struct wire {
  std::string op = "frame";
  std::string shm;  // the shared file's path
  std::uint32_t w = 0, h = 0;
  bool cover = false;
  std::uint64_t out = 0;  // where the result goes
  std::string pack;       // empty: the float canvas
  std::vector<wireLayer> layers;
  bool warm = false;

  friend bool operator==(const wire&, const wire&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("op", &wire::op),         field("shm", &wire::shm),
                      field("w", &wire::w),           field("h", &wire::h),
                      field("cover", &wire::cover),   field("out", &wire::out),
                      omitEmpty("pack", &wire::pack), field("layers", &wire::layers),
                      omitEmpty("warm", &wire::warm)};
  }
};

// Drops the kept effect states whose key begins with the prefix.
struct Forget {
  std::string op = "forget";
  std::string prefix;

  friend bool operator==(const Forget&, const Forget&) = default;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("op", &Forget::op), field("prefix", &Forget::prefix)};
  }
};

}  // namespace tulvo::gpu
