// The kernels' parameter blocks as the shaders lay them out: 32-bit fields,
// four-float vectors on 16-byte boundaries. Fields named _x are padding, 0.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tulvo::gpu {

// A request's double as a block's 32-bit float; one past their range (whose
// cast would be undefined) becomes the largest float of its sign.
inline float Narrow(double v) {
  constexpr double most = std::numeric_limits<float>::max();
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(v < -most ? -most : v > most ? most : v);
}

using Vec4 = std::array<float, 4>;
using UVec4 = std::array<std::uint32_t, 4>;

struct Unpack {
  std::uint32_t w = 0, h = 0, fmt = 0, _p = 0;
};
static_assert(sizeof(Unpack) == 16);

struct Yv {
  std::uint32_t w = 0, h = 0, bytes = 0, depth = 0, high = 0, sx = 0, sy = 0, semi = 0, alpha = 0,
                full = 0;
  std::uint32_t unorm = 0;  // 16-bit channels out, not floats
  std::uint32_t _b = 0;
  float kr = 0, kb = 0, _c = 0, _d = 0;
  UVec4 off{}, stride{};
};
static_assert(sizeof(Yv) == 96 && offsetof(Yv, kr) == 48 && offsetof(Yv, off) == 64 &&
              offsetof(Yv, stride) == 80);

// The unyuv kernel's features (its constant 0): the form's fields, fixed
// for the pass.
enum YuvFeature : std::uint32_t {
  yuvWide = 1,  // 16-bit samples
  yuvHigh = 2,  // in the high bits
  yuvSX = 4,    // chroma halved across
  yuvSY = 8,    // and down
  yuvSemi = 16,
  yuvAlpha = 32,
  yuvUnorm = 64,  // 16-bit channels out
  // Every plane's offset and row stride is a whole number of 32-bit words.
  yuvAligned = 128,
  yuvCanvas = 256,  // straight RGB floats onto the canvas
};

struct Under {
  std::uint32_t w = 0, h = 0, covered = 0, _p = 0;
};
static_assert(sizeof(Under) == 16);

struct Place {
  std::uint32_t size[2] = {0, 0};
  std::uint32_t pic[2] = {0, 0};
  UVec4 rect{};
  Vec4 crop{0, 0, 1, 1};
  std::uint32_t n = 0, tile = 0, graded = 0, wheels = 0, curved = 0, luted = 0, lutn = 0,
                masked = 0;
  float round = 0, lutmix = 1;
  std::uint32_t maskall = 0;
  std::uint32_t straight = 0;  // pic holds 8-bit straight RGBA, premultiplied as read
  Vec4 m0{}, m1{}, m2{}, gain{}, lift{}, gamma{};
};
static_assert(sizeof(Place) == 192 && offsetof(Place, rect) == 16 && offsetof(Place, crop) == 32 &&
              offsetof(Place, n) == 48 && offsetof(Place, masked) == 76 &&
              offsetof(Place, round) == 80 && offsetof(Place, maskall) == 88 &&
              offsetof(Place, m0) == 96 && offsetof(Place, gain) == 144 &&
              offsetof(Place, gamma) == 176);

// The place kernel's features (its constant 0): what a pass's block and
// placements turn on.
enum PlaceFeature : std::uint32_t {
  placeTile = 1,
  placeRound = 2,
  placeGraded = 4,
  placeWheels = 8,
  placeCurved = 16,
  placeLuted = 32,
  placeMasked = 64,
  placeHomo = 128,
  placeFlat = 256,
  // Some placement lands between pixels; without it each is upright, of the
  // picture's size and at a whole-pixel offset, and read texel for texel.
  placeFiltered = 512,
  placeMany = 1024,  // more than one placement
  // The layer buffer holds something below; without it the pass draws onto
  // zero and writes every pixel of its rectangle.
  placeBelow = 2048,
  placeStraight = 4096,  // the picture is 8-bit straight RGBA
  // The crop leaves some of the picture out; without it, and without
  // filtering or round corners, a pixel read texel for texel needs no
  // picture coordinates.
  placeCropped = 8192,
};

struct Xf {
  float w = 0, h = 0, cx = 0, cy = 0, sin = 0, cos = 1;
  std::uint32_t homo = 0, _p = 0;
  Vec4 inv0{}, inv1{}, inv2{};
};
static_assert(sizeof(Xf) == 80 && offsetof(Xf, homo) == 24 && offsetof(Xf, inv0) == 32 &&
              offsetof(Xf, inv2) == 64);

struct Mix {
  std::uint32_t w = 0, h = 0, mode = 0, covered = 0;
  float af = 1;
  std::uint32_t under = 0;
  float _b = 0, _c = 0;
};
static_assert(sizeof(Mix) == 32 && offsetof(Mix, af) == 16);

// The mix kernel's features: bit m for blend mode m (1..9; any other is
// normal) and the way the layer is laid on the canvas.
enum MixFeature : std::uint32_t {
  mixOntoUnder = 1024,
  mixOntoCovered = 2048,
  mixOntoPlain = 4096,
};

// The place_mix kernel's features: the place kernel's, the mix kernel's
// shifted up by placeMixShift, and placeMixEmpty (the canvas so far is
// empty: the pass reads none of it and writes all of it).
inline constexpr std::uint32_t placeMixShift = 14;
inline constexpr std::uint32_t placeMixEmpty = 1u << 28;

// One layer of a place_run pass: its blocks and its first placement's index
// in the pass's list.
struct RunSlot {
  Place pl;
  Mix mx;
  std::uint32_t first = 0, _a = 0, _b = 0, _c = 0;
};
static_assert(sizeof(RunSlot) == 240 && offsetof(RunSlot, mx) == 192 &&
              offsetof(RunSlot, first) == 224);

// The most layers one place_run pass lays.
inline constexpr std::size_t runSlots = 4;

struct Run {
  std::array<RunSlot, runSlots> slots{};
  UVec4 box{};  // x0 and x1 multiples of 4
  std::uint32_t w = 0, h = 0, covered = 0, _p = 0;
};
static_assert(sizeof(Run) == 992 && offsetof(Run, box) == 960 && offsetof(Run, w) == 976);

struct Matte {
  std::uint32_t w = 0, h = 0, kind = 0, luma = 0, inv = 0;
  float alpha = 1;
  std::uint32_t _a = 0, _b = 0;
};
static_assert(sizeof(Matte) == 32 && offsetof(Matte, alpha) == 20);

struct Sec {
  std::uint32_t w = 0, h = 0, n = 0, _p = 0;
};
static_assert(sizeof(Sec) == 16);

// Bits of Node::flags.
enum NodeFlag : std::uint32_t {
  nodeGraded = 1,
  nodeWheels = 2,
  nodeKeyed = 4,
  nodeInvert = 8,
  nodeHueTest = 16,
  nodeSatTest = 32,
  nodeLumaTest = 64,
};

struct Node {
  Vec4 m0{}, m1{}, m2{}, gain{}, lift{}, gamma{}, key0{}, key1{};
  std::uint32_t flags = 0, mode = 0, curve = 0, plane = 0, lut = 0, lutn = 0;
  float lutmix = 1;
  std::uint32_t _p = 0;
};
static_assert(sizeof(Node) == 160 && offsetof(Node, key1) == 112 && offsetof(Node, flags) == 128 &&
              offsetof(Node, lutn) == 148 && offsetof(Node, lutmix) == 152);

struct Box {
  std::uint32_t w = 0, h = 0;
  std::int32_t r = 0;
  std::uint32_t dir = 0;  // 0 along rows, else along columns
};
static_assert(sizeof(Box) == 16);

struct Fx {
  std::uint32_t w = 0, h = 0, kind = 0, f = 0;
  float v = 0;
  std::uint32_t tinted = 0;
  std::int32_t i0 = 0, i1 = 0;
  Vec4 tint{}, p{}, q{};
  std::array<Vec4, 8> bands{};
};
static_assert(sizeof(Fx) == 208 && offsetof(Fx, v) == 16 && offsetof(Fx, i0) == 24 &&
              offsetof(Fx, tint) == 32 && offsetof(Fx, p) == 48 && offsetof(Fx, q) == 64 &&
              offsetof(Fx, bands) == 80);

struct Pk {
  std::uint32_t n = 0, kind = 0, groups = 0, _p = 0;
};
static_assert(sizeof(Pk) == 16);

}  // namespace tulvo::gpu
