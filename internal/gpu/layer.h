// The layers of one GPU frame as the compositor hands them over, before the
// frame exchange turns them into request records and shared-file blobs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "internal/gpu/to_pic.h"
#include "internal/gpu/wire/records.h"

namespace tulvo::gpu {

// One placement of a picture: its size, centre and rotation on the canvas.
struct Xform {
  double W = 0, H = 0, CX = 0, CY = 0, Rot = 0;
  std::optional<std::array<double, 9>> Inv;  // an inverse 3 × 3 projection
};

struct Grade {
  std::array<std::array<double, 4>, 3> M{};  // the colour matrix, row by row
  bool Wheels = false;                       // gain, lift and gamma apply
  std::array<double, 3> Gain{}, Lift{}, Gamma{};
  std::vector<float> Curve;  // 3 × 1025 samples, red, green, blue; or empty
  std::vector<float> LUT;    // the 3-D LUT's samples, or empty
  std::uint32_t LUTN = 0;    // the LUT's points per side
  float Mix = 1;
};

// A grade node after the clip's grade.
struct Node {
  std::shared_ptr<const gpu::Grade> Grade;
  std::optional<std::vector<float>> Plane;  // the window: one float a canvas pixel
  std::optional<Qualifier> Key;
  bool Invert = false;
  std::uint32_t Mode = 0;
  float Mix = 0;
};

// The blurred fill around a picture that doesn't cover the frame. (The
// request's record of it is Fill.)
struct LayerFill {
  Xform Xs;                         // where the blurred copy goes
  std::vector<std::int32_t> Boxes;  // box-blur radii
};

struct Layer;

// A track matte.
struct Matte {
  std::shared_ptr<const gpu::Layer> Layer;  // the matte source, or none
  bool Luma = false;                        // from brightness, else from alpha
  bool Inv = false;
  float Alpha = 0;  // the matte layer's opacity
};

// One layer of a frame; a frame lists them bottom first.
struct Layer {
  std::vector<float> Pic;  // PW × PH pixels of 4 floats; empty for YUV or Under
  // The picture borrowed from the compositor instead of Pic, valid until the
  // frame is sent: its floats, or its decoder's 8-bit RGBA bytes (straight
  // alpha, PW × PH × 4), a quarter of the floats' size.
  std::span<const float> Floats;
  std::span<const std::uint8_t> RGBA8;
  // Names RGBA8's bytes (0: none): bytes of a mark never change, so where
  // the shared file still holds them from an earlier frame they are not
  // written again.
  std::uint64_t Mark = 0;
  std::shared_ptr<const gpu::YUV> YUV;
  std::uint32_t PW = 0, PH = 0;
  std::array<std::uint32_t, 4> Rect{};  // the canvas rectangle the layer can reach
  std::array<double, 4> Crop{};
  double Round = 0;
  bool Tile = false;
  std::vector<Xform> Xs;  // several when motion blur samples the movement
  std::shared_ptr<const gpu::Grade> Grade;
  std::optional<std::vector<float>> Mask;  // one float a canvas pixel
  std::optional<LayerFill> Fill;
  std::vector<gpu::Node> Nodes;
  std::vector<gpu::FX> FX;
  std::optional<State> Echo, Trail;
  std::optional<gpu::Matte> Matte;
  std::uint32_t Mode = 0;  // the blend mode
  float Alpha = 0;         // opacity
  bool Under = false;      // takes its picture from what lies underneath
};

}  // namespace tulvo::gpu
