// The program's own icon, drawn in memory: the windows' default icon, the
// tray's picture and the ground the count badge is drawn over.
#pragma once

#include <optional>
#include <string>

#include "shell/app/badge.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace tulvo::shell {

inline constexpr int kIconSize = 64;

// A new pixbuf of the icon (the caller owns it).
GdkPixbuf* app_icon();
// The icon with the badge over its lower right quarter (the caller owns it).
GdkPixbuf* badged_icon(const BadgePicture& badge);
// Writes the icon as name.png into the folder; false when it can't.
bool write_icon_png(const std::string& dir, const std::string& name);

}  // namespace tulvo::shell
