/*
 * Draws the icon pixel by pixel into a fresh pixbuf and builds the other two results on that
 * drawing. badged_icon() lays a badge over it and hands it on, while write_icon_png() saves it and
 * releases it. No drawing is shared between calls, so a caller may change the one it gets.
 */
#include "shell/app/app_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

namespace tulvo::shell {

namespace {

void put(guchar* px, const uint8_t rgb[3], float coverage) {
  px[0] = rgb[0], px[1] = rgb[1], px[2] = rgb[2];
  px[3] = static_cast<guchar>(std::lround(std::clamp(coverage, 0.0f, 1.0f) * 255));
}

}  // namespace

// An ink tile with rounded corners and a paper play mark.
GdkPixbuf* app_icon() {
  static constexpr uint8_t ink[3] = {0x12, 0x11, 0x0d}, paper[3] = {0xf4, 0xf1, 0xe9};
  GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kIconSize, kIconSize);
  // A new pixbuf's memory is not cleared and the loop skips the pixels outside the tile, so this
  // fill is what makes them transparent.
  gdk_pixbuf_fill(icon, 0);
  guchar* pixels = gdk_pixbuf_get_pixels(icon);
  int stride = gdk_pixbuf_get_rowstride(icon);
  const float half = kIconSize / 2.0f, radius = 12.0f, inner = half - 2 - radius;
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      float cx = std::fabs(x + 0.5f - half), cy = std::fabs(y + 0.5f - half);
      float qx = std::max(cx - inner, 0.0f), qy = std::max(cy - inner, 0.0f);
      // Coverage from the distance to the rounded edge. inner is 32 - 2 - 12 = 18, so on a middle
      // row a pixel centre 29.5 from the middle gets 12.5 - 11.5 = 1 and the next, at 30.5, gets
      // 0: a clear margin of 2 px.
      float tile = radius + 0.5f - std::sqrt(qx * qx + qy * qy);
      if (tile <= 0) continue;
      // The play mark: a triangle pointing right, 24 px wide.
      float px = x + 0.5f - half + 4, py = std::fabs(y + 0.5f - half);
      bool mark = px > -10 && px < 14 && py < (14 - px) * 0.6f;
      put(pixels + y * stride + x * 4, mark ? paper : ink, tile);
    }
  return icon;
}

GdkPixbuf* badged_icon(const BadgePicture& badge) {
  GdkPixbuf* icon = app_icon();
  // Borrows the badge's bytes without copying them, so this pixbuf must not outlive the call.
  GdkPixbuf* over = gdk_pixbuf_new_from_data(badge.data(), GDK_COLORSPACE_RGB, TRUE, 8, kBadgeSize,
                                             kBadgeSize, kBadgeSize * 4, nullptr, nullptr);
  const int at = kIconSize - kBadgeSize;
  gdk_pixbuf_composite(over, icon, at, at, kBadgeSize, kBadgeSize, at, at, 1, 1, GDK_INTERP_NEAREST,
                       255);
  g_object_unref(over);
  return icon;
}

bool write_icon_png(const std::string& dir, const std::string& name) {
  GdkPixbuf* icon = app_icon();
  std::string path = dir + "/" + name + ".png";
  bool saved = gdk_pixbuf_save(icon, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(icon);
  return saved;
}

}  // namespace tulvo::shell
