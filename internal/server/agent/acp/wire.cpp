#include "internal/server/agent/acp/wire.h"

namespace tulvo::acp {
namespace {

bool readErr(const nlohmann::json& j, RpcErr& e) {
  if (!j.is_object()) return false;
  if (auto c = j.find("code"); c != j.end() && !c->is_null()) {
    if (!c->is_number_integer()) return false;
    e.code = c->get<int64_t>();
  }
  if (auto m = j.find("message"); m != j.end() && !m->is_null()) {
    if (!m->is_string()) return false;
    e.message = m->get<std::string>();
  }
  return true;
}

// The flag at path: false when missing or null, nothing when a member on
// the way is of another type.
std::optional<bool> flag(const nlohmann::json& j, std::initializer_list<const char*> path) {
  const nlohmann::json* at = &j;
  for (const char* k : path) {
    if (at->is_null()) return false;
    if (!at->is_object()) return std::nullopt;
    auto it = at->find(k);
    if (it == at->end()) return false;
    at = &*it;
  }
  if (at->is_null()) return false;
  if (!at->is_boolean()) return std::nullopt;
  return at->get<bool>();
}

}  // namespace

std::optional<Incoming> Decode(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  Incoming in;
  if (auto it = j.find("id"); it != j.end()) in.id = *it;
  if (auto it = j.find("method"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    in.method = it->get<std::string>();
  }
  if (auto it = j.find("params"); it != j.end()) in.params = *it;
  if (auto it = j.find("result"); it != j.end()) in.result = *it;
  if (auto it = j.find("error"); it != j.end() && !it->is_null()) {
    RpcErr e;
    if (!readErr(*it, e)) return std::nullopt;
    in.error = std::move(e);
  }
  if (!in.fromAgent() && !in.id.is_number_integer()) return std::nullopt;
  return in;
}

nlohmann::json InitializeParams() {
  return {{"protocolVersion", 1},
          {"clientCapabilities",
           {{"fs", {{"readTextFile", false}, {"writeTextFile", false}}}, {"terminal", false}}},
          {"clientInfo", {{"name", "tulvo-editor"}, {"title", "tulvolabs"}, {"version", "0.3.0"}}}};
}

std::optional<Caps> ReadCaps(const nlohmann::json& result) {
  if (!result.is_null() && !result.is_object()) return std::nullopt;
  auto load = flag(result, {"agentCapabilities", "loadSession"});
  auto http = flag(result, {"agentCapabilities", "mcpCapabilities", "http"});
  auto image = flag(result, {"agentCapabilities", "promptCapabilities", "image"});
  if (!load || !http || !image) return std::nullopt;
  return Caps{.mcpHTTP = *http, .loadSession = *load, .images = *image};
}

nlohmann::json ErrorAnswer(const nlohmann::json& id, int64_t code, std::string message) {
  return {
      {"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}};
}

}  // namespace tulvo::acp
