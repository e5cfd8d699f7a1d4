/*
 * Turns parsed JSON from an agent into typed messages, and builds the initialize params and error
 * answers that go the other way. Decode reads the envelope and hands an error member to readErr,
 * whose fields ErrorText later joins into one text. ReadCaps reads an initialize result flag by
 * flag. A wrong type in the envelope's method or error, or in a flag, refuses the whole message,
 * while error data and sign-in methods are read leniently.
 */
#include "internal/server/agent/acp/wire.h"

#include <utility>

namespace tulvo::acp {
namespace {

// A missing or null code or message keeps its default, 0 or empty; one of another type makes the
// error unreadable. e may be partly filled when this returns false, so Decode drops it.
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
  // Free-form by the protocol: only a text of details is read.
  if (auto d = j.find("data"); d != j.end() && d->is_object())
    if (auto it = d->find("details"); it != d->end() && it->is_string())
      e.details = it->get<std::string>();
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
  // A text such as "yes" ends here with nothing, which makes ReadCaps refuse the answer rather
  // than take the flag as false.
  if (!at->is_boolean()) return std::nullopt;
  return at->get<bool>();
}

// The listed ways to sign in; an entry without a text id is left out.
std::vector<AuthMethod> authMethods(const nlohmann::json& result) {
  std::vector<AuthMethod> out;
  if (!result.is_object()) return out;
  auto list = result.find("authMethods");
  if (list == result.end() || !list->is_array()) return out;
  // Gives an empty text for a missing or non-text member, so an entry with the id 5 is left out
  // just like one without an id.
  auto text = [](const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (const nlohmann::json& m : *list) {
    if (!m.is_object() || text(m, "id").empty()) continue;
    out.push_back(
        {.id = text(m, "id"), .name = text(m, "name"), .description = text(m, "description")});
  }
  return out;
}

// JSON-RPC's own words for its reserved codes say nothing of the cause,
// which the details then say alone.
bool generic(const RpcErr& e) {
  static constexpr std::pair<int64_t, std::string_view> words[] = {
      {-32700, "Parse error"},    {-32600, "Invalid Request"}, {-32601, "Method not found"},
      {-32602, "Invalid params"}, {-32603, "Internal error"},
  };
  // Code and message must both match: -32000 with "Internal error" is not generic, so ErrorText
  // keeps that message before the details.
  for (const auto& [code, text] : words)
    if (e.code == code && e.message == text) return true;
  return false;
}

}  // namespace

bool AuthRequired(const RpcErr& e) {
  return e.code == -32000 && e.message.starts_with("Authentication required");
}

std::string ErrorText(const RpcErr& e) {
  // An agent that wrote the cause into its message already.
  if (e.details.empty() || e.message.ends_with(e.details)) return e.message;
  if (e.message.empty() || generic(e)) return e.details;
  return e.message + ": " + e.details;
}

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
  // With no method and the id "3" a line counts as an answer and is refused; a request with the id
  // "q" passes, since the agent picks the ids of its own requests.
  if (!in.fromAgent() && !in.id.is_number_integer()) return std::nullopt;
  return in;
}

nlohmann::json InitializeParams() {
  // nlohmann reads a brace list of pairs that each begin with a text as an object, which is what
  // nests the members here.
  return {{"protocolVersion", 1},
          {"clientCapabilities",
           {{"fs", {{"readTextFile", false}, {"writeTextFile", false}}}, {"terminal", false}}},
          {"clientInfo", {{"name", "tulvo-editor"}, {"title", "tulvolabs"}, {"version", "0.3.0"}}}};
}

std::optional<Caps> ReadCaps(const nlohmann::json& result) {
  // A null result is accepted and offers nothing: flag answers false for each path and authMethods
  // gives an empty list.
  if (!result.is_null() && !result.is_object()) return std::nullopt;
  auto load = flag(result, {"agentCapabilities", "loadSession"});
  auto http = flag(result, {"agentCapabilities", "mcpCapabilities", "http"});
  auto image = flag(result, {"agentCapabilities", "promptCapabilities", "image"});
  if (!load || !http || !image) return std::nullopt;
  return Caps{
      .mcpHTTP = *http, .loadSession = *load, .images = *image, .authMethods = authMethods(result)};
}

nlohmann::json ErrorAnswer(const nlohmann::json& id, int64_t code, std::string message) {
  return {
      {"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}};
}

}  // namespace tulvo::acp
