// The shell's own updates: the update thread started at the backend's
// first readiness, the install path it runs for "install", and the
// install of a pending update when the shell exits.
#pragma once

namespace tulvo::shell {

// Starts the update thread once; without a feed address and key the
// backend's update state stays "off".
void start_update_thread();
bool has_pending_update();
// Whether the build, or a test build's environment, names a feed and a key.
bool updates_offered();
// At exit: installs what is pending once the backend is gone.
void install_pending_update();

}  // namespace tulvo::shell
