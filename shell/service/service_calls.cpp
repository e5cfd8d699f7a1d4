/*
 * Answers the shell's questions about the backend, partly from the shared Service and open.json,
 * partly through requests to the backend's port. JSON is parsed with exceptions off, so malformed
 * text becomes a discarded value that fails the type checks and ends in the same empty result as
 * no answer at all. From an empty list or a count of 0, callers therefore can't tell an idle
 * backend from one that can't be reached.
 */
#include "shell/service/service_calls.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/osproc/command.h"
#include "internal/osproc/open.h"
#include "shell/service/backend_client.h"

namespace tulvo::shell {

nlohmann::json service_state(Service& service, const std::string& dataDir) {
  // Stays 0 when open.json is missing or holds no array; an array of two entries gives 2, whatever
  // the entries are.
  size_t projects = 0;
  std::ifstream in(dataDir + "/open.json", std::ios::binary);
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    auto open = nlohmann::json::parse(text.str(), nullptr, false);
    if (open.is_array()) projects = open.size();
  }
  return {{"state", std::string(StatusWord(service.Status()))}, {"projects", projects}};
}

void open_logs(const std::string& logDir) {
  std::error_code ec;
  std::filesystem::create_directories(logDir, ec);
  auto cmd = osproc::OpenCmd(logDir);
  (void)osproc::Start(cmd);
}

bool service_ready(Service& service) { return service.Status() == ServiceStatus::ready; }

std::optional<std::string> request_open_project(uint16_t port, const std::string& folder) {
  auto answer =
      backend_request(port, "POST", "/api/projects/open", nlohmann::json({{"path", folder}}).dump(),
                      std::chrono::seconds(60));
  if (!answer) return std::nullopt;
  auto j = nlohmann::json::parse(*answer, nullptr, false);
  if (!j.is_object() || !j.contains("id") || !j["id"].is_string()) return std::nullopt;
  return j["id"].get<std::string>();
}

std::vector<nlohmann::json> list_open_projects(uint16_t port) {
  auto answer = backend_request(port, "GET", "/api/projects/open", "", std::chrono::seconds(3));
  if (!answer) return {};
  auto j = nlohmann::json::parse(*answer, nullptr, false);
  if (!j.is_array()) return {};
  return std::vector<nlohmann::json>(j.begin(), j.end());
}

std::vector<std::string> open_project_ids(uint16_t port) {
  std::vector<std::string> ids;
  for (const auto& row : list_open_projects(port))
    if (row.is_object() && row.contains("id") && row["id"].is_string())
      ids.push_back(row["id"].get<std::string>());
  return ids;
}

uint64_t backend_busy_count(uint16_t port) {
  auto answer = backend_request(port, "GET", "/api/host", "", std::chrono::seconds(3));
  if (!answer) return 0;
  auto j = nlohmann::json::parse(*answer, nullptr, false);
  if (!j.is_object() || !j.contains("working") || !j["working"].is_object()) return 0;
  uint64_t sum = 0;
  for (const char* key : {"turns", "renders", "imports"}) {
    const auto& w = j["working"];
    // A missing, fractional or negative count is skipped and the rest still add up: {"turns": 2,
    // "renders": 1, "imports": -1} gives 3. The sign is checked first because -1 read as unsigned
    // would be a huge number.
    if (w.contains(key) && w[key].is_number_integer() && w[key].get<int64_t>() >= 0)
      sum += w[key].get<uint64_t>();
  }
  return sum;
}

}  // namespace tulvo::shell
