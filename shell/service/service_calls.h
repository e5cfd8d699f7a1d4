// What the page and the shell's own code ask of the backend service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/service/service.h"

namespace tulvo::shell {

// {"state": the status word, "projects": the length of open.json's array}.
nlohmann::json service_state(Service& service, const std::string& dataDir);
void open_logs(const std::string& logDir);
bool service_ready(Service& service);

std::optional<std::string> request_open_project(uint16_t port, const std::string& folder);
std::vector<nlohmann::json> list_open_projects(uint16_t port);
// The ids among the rows that have a text id.
std::vector<std::string> open_project_ids(uint16_t port);
// Turns, renders and imports at work; a running script alone is no reason to ask.
uint64_t backend_busy_count(uint16_t port);

}  // namespace tulvo::shell
