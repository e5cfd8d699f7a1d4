// The keep-alive task: starts a host action put off until idle once
// nothing works, and ends a host started with an idle limit once nothing
// works, no event stream is open and no one has asked for that long.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/server/host/host.h"
#include "internal/server/host/status.h"

namespace tulvo::server {

inline constexpr auto kKeepAliveEvery = std::chrono::seconds(2);

// The idle-exit flag: empty gives 0, a whole number that many seconds,
// other text a duration with units (10m, 1h30m, 90s); text that reads as
// neither gives 0.
std::chrono::nanoseconds idleExitFlag(std::string_view text);
// A duration as 45s, 10m0s, 1h30m0s: hours and minutes once reached,
// seconds always; under a second in ms, µs or ns.
std::string durationText(std::chrono::nanoseconds d);

// What one look of the keep-alive task found to do.
struct Due {
  std::string action;     // the put-off action to start now, taken out of pending
  bool idleExit = false;  // the idle limit has passed
};
Due due(Host& h, life& l, int64_t nowNanos);

// Notes the life record, then looks every 2 s. Never returns.
[[noreturn]] void keepAlive(Host& h);

}  // namespace tulvo::server
