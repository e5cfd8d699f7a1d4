// Whether the house model is offered and can run, and what a change of the
// account does to it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "internal/safefile/read.h"
#include "internal/server/model/relay.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::model {

namespace {

bool isOff(std::string_view word) { return textfmt::Lower(word) == "off"; }

// The built-in agent is there when the host has the program it runs with.
bool hasBuiltin(const server::Host& h) { return !h.Node.empty(); }

}  // namespace

bool AccountSays(server::Host& h, const char* key) {
  if (!h.Acct) return false;
  const nlohmann::json st = h.Acct->Status();
  auto v = st.find(key);
  return v != st.end() && v->is_boolean() && v->get<bool>();
}

std::string DeviceOf(server::Host& h) {
  if (!h.Acct) return "";
  const nlohmann::json st = h.Acct->Status();
  auto d = st.find("device");
  return d != st.end() && d->is_string() ? d->get<std::string>() : "";
}

bool modelsOff(const std::string& appFolder) {
  if (const char* env = std::getenv("TULVO_MODELS"); env && isOff(env)) return true;
  const std::string path = (std::filesystem::path(appFolder) / "policy.json").string();
  // Asked on every model request, where most folders have no policy: one
  // look tells so, without an open that fails and an error made for it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return false;
  auto text = safefile::Read(path);
  if (!text) return false;
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) return false;
  auto models = j.find("models");
  return models != j.end() && models->is_string() && isOff(models->get<std::string>());
}

bool ModelOffered(server::Host& h) {
  return !modelsOff(h.App) && AccountSays(h, "configured") && hasBuiltin(h);
}

std::pair<bool, std::string> ModelReady(server::Host& h) {
  if (modelsOff(h.App)) return {false, "Turned off by your studio"};
  if (AccountSays(h, "signed_in")) {
    if (hasBuiltin(h)) return {true, ""};
    return {false, "Not set up"};
  }
  return {false, "Sign in to tulvolabs"};
}

void modelAccountChanged(server::Host& h, const std::string& why,
                         const std::function<void(server::Host&, const std::string&)>& forget) {
  const bool out = why == "signed_out" || why == "revoked";
  if (out)
    if (auto& relay = CloudOf(h).Model) relay->Reset();
  if ((out || why == "signed_in") && forget) forget(h, "tulvox");
}

}  // namespace tulvo::model
