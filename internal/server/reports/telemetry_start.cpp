/*
 * Ties a telemetry client to the host, starts its sender and drains it at exit. StartTelemetry
 * stores the client in the host and fills the host's slots and the process-wide server::Failed
 * with lambdas that keep it alive. RunTelemetry and FlushTelemetry use the stored client and do
 * nothing without one.
 */
#include "internal/server/reports/telemetry_start.h"

#include <chrono>
#include <thread>

#include "internal/server/host/mode.h"
#include "internal/server/http/reply.h"
#include "internal/server/reports/crash_reports.h"
#include "internal/telemetry/client.h"

namespace tulvo::reports {

std::string Endpoint(std::string telemetryFlag, std::string cloudURL) {
  if (telemetryFlag == "off") return {};
  if (!telemetryFlag.empty()) return telemetryFlag;
  while (cloudURL.ends_with('/')) cloudURL.pop_back();
  return cloudURL.empty() ? "" : cloudURL + "/t";
}

void StartTelemetry(server::Host& h, const std::string& endpoint) {
  auto c = std::make_shared<telemetry::Client>(h.App, endpoint, h.Version);
  c->PosthogKey = h.PosthogKey;
  c->PosthogHost = h.PosthogHost;
  // A raw pointer: the host must outlive the client's use of these callbacks. They look up mode
  // and account at each call, so an account made later is still found.
  server::Host* host = &h;
  c->Mode = [host] { return host->Reg.None ? server::Mode(host->Reg.None->View) : std::string(); };
  c->User = [host] { return host->Acct ? host->Acct->UserID() : std::string(); };
  c->Token = [host](std::stop_token stop) {
    if (!host->Acct) return std::string();
    auto token = host->Acct->AccessToken(stop);
    // A token that cannot be had reads the same as no account.
    return token ? *token : std::string();
  };
  h.Telem = c;
  const std::shared_ptr<telemetry::Client>& client = c;
  h.Near.Telemetry.Event = [client](const std::string& name, const nlohmann::json& props) {
    return client->Event(name, props);
  };
  h.Near.Telemetry.Milestone = [client](const std::string& name) {
    return client->Milestone(name);
  };
  h.Near.Telemetry.Error = [client](const std::string& kind, const std::string& type,
                                    const std::string& message) {
    return client->Error({.kind = kind, .type = type, .message = message});
  };
  h.Near.Telemetry.Panic = [client](const std::string& type, const std::string& message,
                                    const std::string& stack) {
    return client->Error({.kind = "panic", .type = type, .message = message, .stack = stack});
  };
  server::Failed = [client](int status, std::string_view message) {
    client->Error(
        {.kind = "http", .type = std::to_string(status), .message = std::string(message)});
  };
}

void RunTelemetry(server::Host& h) {
  if (!h.Telem) return;
  CrashedBefore(h);
  h.Telem->Event("app_started", {{"os", "linux"},
                                 {"arch", "amd64"},
                                 {"mode", h.Reg.None ? server::Mode(h.Reg.None->View) : ""}});
  // An empty earlier version, or the same one, gives no event.
  if (std::string was = LastVersion(h); !was.empty() && was != h.Version)
    h.Telem->Event("update_installed", {{"from", was}});
  // The thread owns a share of the client. Its empty stop token can never ask it to stop, so it is
  // left to the end of the process.
  std::thread([c = h.Telem] { c->Run(std::stop_token{}); }).detach();
}

void FlushTelemetry(server::Host& h) {
  if (h.Telem) (void)h.Telem->Flush({}, std::chrono::seconds(5));
}

}  // namespace tulvo::reports
