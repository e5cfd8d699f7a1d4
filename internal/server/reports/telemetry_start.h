// The telemetry client bound to the host: made at start, fed the mode, the
// account and the server's errors, told of the last run's crash and of a
// new version, and flushed at exit.
#pragma once

#include <string>

#include "internal/server/host/host.h"

namespace tulvo::reports {

// Where telemetry goes: the flag's address, else the cloud's with "/t"
// when a cloud address is set; "off" gives none (nothing is ever sent).
std::string Endpoint(std::string telemetryFlag, std::string cloudURL);

// Makes the host's client and its hooks, the host's telemetry slots and
// the server's error hook. Before the account is made.
void StartTelemetry(server::Host& h, const std::string& endpoint);
// The last run's crash reports, app_started, update_installed, and the
// background sender. Once the host is built, before it listens.
void RunTelemetry(server::Host& h);
// At exit: sends what waits, for at most 5 s.
void FlushTelemetry(server::Host& h);

}  // namespace tulvo::reports
