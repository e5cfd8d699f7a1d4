/*
 * Makes a host name short for display; a failed read takes the same path as an empty one.
 */
#include "internal/account/device_name.h"

#include <limits.h>
#include <unistd.h>

namespace tulvo::account {

std::string DeviceNameOf(std::string_view host) {
  if (host.ends_with(".local")) host.remove_suffix(6);
  if (host.ends_with(".lan")) host.remove_suffix(4);
  return host.empty() ? "linux" : std::string(host);
}

std::string DeviceName() {
  // One spare zero byte keeps even a cut name terminated.
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return DeviceNameOf("");
  return DeviceNameOf(host);
}

}  // namespace tulvo::account
