// The proxy variables the backend is given from the system's proxy
// settings. On this system the backend inherits the shell's environment,
// so reading the settings gives nothing; the translation is the same
// everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tulvo::shell {

struct ProxySettings {
  bool enabled = false;
  std::string server;
  std::string bypass;
};

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

std::optional<std::string> read_system_proxy();
// From the settings' listing: lines of name, type and value.
ProxySettings parse_proxy_settings(std::string_view text);
// HTTP_PROXY, HTTPS_PROXY and NO_PROXY, in that order, each when made.
EnvPairs proxy_variables(const ProxySettings& settings);

}  // namespace tulvo::shell
