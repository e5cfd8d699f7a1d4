/*
 * Sorts out which channel of a colour leads and by how much, giving hue and saturation or a
 * dominant channel.
 */
#include "internal/render/hue.h"

#include <algorithm>

namespace tulvo::render {

HueSat HueOf(float r, float g, float b) {
  float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  float d = mx - mn;
  if (!(d > 0) || !(mx > 0)) return {};
  float h;
  if (r == mx) {
    h = (g - b) / d;
    // Keeps the hue positive: (1, 0, 0.5) gives -0.5, which becomes 5.5 and then 5.5 / 6 = 11/12.
    if (h < 0) h += 6;
  } else if (g == mx) {
    h = 2 + (b - r) / d;
  } else {
    h = 4 + (r - g) / d;
  }
  return {h / 6, d / mx};
}

int Dominant(float r, float g, float b) {
  float v[3] = {r, g, b};
  float sorted[3] = {r, g, b};
  std::sort(sorted, sorted + 3);
  float largest = sorted[2], middle = sorted[1];
  // Black leads with nothing; without this it would count as red.
  if (!(largest > 0) || 0.25f * largest > largest - middle) return -1;
  for (int i = 0; i < 3; i++)
    if (v[i] == largest) return i;
  return -1;
}

}  // namespace tulvo::render
