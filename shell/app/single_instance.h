// One shell per user: the first start listens on a UNIX socket under
// $XDG_RUNTIME_DIR (mode 0600, this user's peers only); a later start hands
// it its arguments and ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/osproc/fd.h"

namespace tulvo::shell {

std::string instance_socket_path();

struct Instance {
  bool first = false;  // false: the arguments went to the running shell
  osproc::Fd listener;
};

// Hands the arguments to a running shell, or becomes the one that listens.
Instance claim_instance(const std::string& path, const std::vector<std::string>& args,
                        const std::string& cwd);

// Reads one hand-over from an accepted peer of this user: its arguments,
// relative paths after the program made absolute from the peer's folder.
// False for a peer of another user or a broken message.
bool read_hand_over(int listener, std::vector<std::string>& args);

}  // namespace tulvo::shell
