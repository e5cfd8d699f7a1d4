// The name this machine goes by in the account's list of devices.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::account {

// The host name without a trailing ".local", then without a trailing
// ".lan"; "linux" when nothing is left or the name cannot be read.
std::string DeviceName();
std::string DeviceNameOf(std::string_view host);

}  // namespace tulvo::account
