// The environment agent programs and their helpers inherit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tulvo::acp {

// The backend's own environment without the secrets that are the backend's
// alone: its token, the hand-over of a takeover and the runtime token. Every
// child that agent runs start begins from this.
std::vector<std::string> InheritedEnv();

// Sets NAME=value in env, replacing an earlier entry of that name (names keep
// their case) in place.
void SetVar(std::vector<std::string>& env, std::string_view name, std::string_view value);

}  // namespace tulvo::acp
