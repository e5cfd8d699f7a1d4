#include <array>

#include "internal/deliver/encoders.h"

namespace tulvo::deliver {

bool DeepPix(std::string_view pix) {
  // 48 and 64 are the bits of a whole pixel: rgb48le and rgba64le hold no
  // channel width in their names.
  static constexpr std::array<std::string_view, 6> marks = {"10", "12", "16", "f32", "48", "64"};
  for (std::string_view mark : marks)
    if (pix.find(mark) != std::string_view::npos) return true;
  return false;
}

bool AlphaPix(std::string_view pix) {
  static constexpr std::array<std::string_view, 5> leads = {"yuva", "rgba", "gbrap", "bgra", "ya"};
  for (std::string_view lead : leads)
    if (pix.starts_with(lead)) return true;
  return false;
}

}  // namespace tulvo::deliver
