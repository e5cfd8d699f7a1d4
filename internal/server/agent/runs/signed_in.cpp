/*
 * Answers whether an agent program has credentials, in two ways. SignedIn runs the program and
 * keeps its last answer in one process-wide cache that ForgetSignIn expires; AgentSignedIn looks
 * at files and environment variables afresh on each call.
 */
#include "internal/server/agent/runs/signed_in.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "internal/jsonform/bounded.h"
#include "internal/osproc/run.h"

namespace tulvo::runs {

namespace {

// Holds a single path's answer, so asking about another path replaces it. An empty at means
// nothing usable is kept.
struct signInCache {
  std::mutex mu;
  std::string path;
  std::optional<std::chrono::steady_clock::time_point> at;
  bool answer = false;
};

signInCache& cache() {
  static signInCache c;
  return c;
}

bool set(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to the empty string counts as absent.
  return v && *v;
}

bool present(const std::filesystem::path& p) {
  std::error_code ec;
  // The error_code overload makes an unreadable path count as missing instead of throwing.
  return std::filesystem::exists(p, ec);
}

std::filesystem::path home() {
  const char* h = std::getenv("HOME");
  return h ? h : "";
}

}  // namespace

bool SignedIn(const std::string& path) {
  auto& c = cache();
  std::lock_guard lock(c.mu);
  const auto now = std::chrono::steady_clock::now();
  if (c.path == path && c.at && now - *c.at < std::chrono::seconds(10)) return c.answer;
  osproc::Ran ran = osproc::Output({}, std::chrono::seconds(15), path, {"auth", "status"});
  // A failed run that still printed its answer counts.
  auto read = jsonform::parse(ran.output);
  const nlohmann::json j = read ? std::move(*read) : nlohmann::json();
  auto in = j.is_object() ? j.find("loggedIn") : j.end();
  // Anything but a JSON object with a boolean true is signed out, including "yes" as a string.
  c.answer = in != j.end() && in->is_boolean() && in->get<bool>();
  c.path = path;
  // The age counts from before the command ran: after a 4 s run the answer serves 6 s more.
  c.at = now;
  return c.answer;
}

void ForgetSignIn() {
  auto& c = cache();
  std::lock_guard lock(c.mu);
  c.at.reset();
}

bool AgentSignedIn(std::string_view id) {
  if (id == "codex") {
    const char* codexHome = std::getenv("CODEX_HOME");
    const std::filesystem::path folder =
        codexHome && *codexHome ? std::filesystem::path(codexHome) : home() / ".codex";
    return present(folder / "auth.json") || set("OPENAI_API_KEY") || set("CODEX_API_KEY");
  }
  if (id == "gemini")
    return present(home() / ".gemini" / "oauth_creds.json") || set("GEMINI_API_KEY");
  return false;
}

}  // namespace tulvo::runs
