// The page's notices and the count badge over the windows' icons.
#pragma once

#include <cstdint>
#include <string>

namespace tulvo::shell {

// Counts a notice for the window and raises a desktop notification when no
// window of the shell is in front; false (nothing counted) when the calling
// window is focused.
bool app_notify(const std::string& label, const std::string& title, const std::string& body);
// Shows a desktop notification; a desktop without the service shows none.
void desktop_notice(const std::string& title, const std::string& body);
// The page's own count; below 0 is 0.
void app_badge(int64_t count);
// Draws the total of the page's count and the unread notices on every window.
void apply_badge();
// The window was focused or closed: its unread notices are seen.
void forget_unread(const std::string& label);

}  // namespace tulvo::shell
