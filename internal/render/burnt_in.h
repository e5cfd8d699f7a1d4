// Finding text burned into a clip's picture (captions, lower thirds,
// station marks) in a run of small grey frames.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::render {

// The size of the grey frames text is found in.
inline constexpr int burntW = 384, burntH = 216;

// A box in a picture: its top-left corner and size in parts of the
// picture's width and height.
struct RecBox {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;

  bool operator==(const RecBox&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("x", &RecBox::x), field("y", &RecBox::y), field("w", &RecBox::w),
                      field("h", &RecBox::h)};
  }
};

// Takes the frames one at a time, so a long clip need not be held whole.
class BurntInScan {
 public:
  BurntInScan();
  // One burntW × burntH grey frame.
  void Add(std::span<const uint8_t> frame);
  // The text boxes of the bottom and top bands, largest first; none with
  // fewer than 6 frames or when the picture does not change enough for
  // still text to stand out.
  std::vector<RecBox> Boxes() const;

 private:
  int64_t frames_ = 0;
  std::vector<uint8_t> least_, most_;
  std::vector<int32_t> edges_;  // frames with an edge, per pixel
};

// Boxes of every whole frame in the bytes, frames back to back.
std::vector<RecBox> BurntIn(std::string_view frames);

}  // namespace tulvo::render
