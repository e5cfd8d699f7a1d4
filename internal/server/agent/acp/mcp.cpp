// The thread's MCP endpoint as an agent is told of it, and the tokens that
// open the backend to an agent.
#include <filesystem>

#include "internal/server/agent/acp/conn.h"

namespace tulvo::acp {
namespace {

// The running program's file, even after an update replaced it on disk.
std::string ownExecutable() {
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  constexpr std::string_view deleted = " (deleted)";
  if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  return exe;
}

}  // namespace

std::string ThreadToken(const Place& place, std::string_view thread) {
  std::string of = place.project;
  of += '\0';
  of += thread;
  return std::string(kThreadPrefix) + place.derived("thread", of);
}

std::string ShellToken(const Place& place) {
  return std::string(kShellPrefix) + place.derived("shell", place.project);
}

nlohmann::json McpServers(const AcpConn& conn, const Place& place, std::string_view thread) {
  std::string url = place.url;
  if (!place.project.empty()) url += "/p/" + place.project;
  url += "/mcp/";
  url += thread;
  const std::string token = ThreadToken(place, thread);
  nlohmann::json entry;
  if (conn.mcpHTTP())
    entry = {{"type", "http"},
             {"name", "editor"},
             {"url", url},
             {"headers", nlohmann::json::array({nlohmann::json::object(
                             {{"name", "Authorization"}, {"value", "Bearer " + token}})})}};
  else
    entry = {{"name", "editor"},
             {"command", ownExecutable()},
             {"args", nlohmann::json::array({"mcp-stdio", url})},
             {"env", nlohmann::json::array(
                         {nlohmann::json::object({{"name", "TULVO_TOKEN"}, {"value", token}})})}};
  return nlohmann::json::array({entry});
}

}  // namespace tulvo::acp
