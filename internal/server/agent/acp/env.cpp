/*
 * Builds the variable list for child programs: a filtered copy of this process's environment, in
 * which single entries can then be set.
 */
#include "internal/server/agent/acp/env.h"

#include <array>

extern char** environ;

namespace tulvo::acp {

std::vector<std::string> InheritedEnv() {
  static constexpr std::array<std::string_view, 4> kept = {
      "TULVO_TOKEN=", "TULVO_TAKEOVER=", "TULVO_TAKEOVER_TOKEN=", "TULVO_RUNTIME_TOKEN="};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view kv = *e;
    bool secret = false;
    // The '=' is part of each prefix, so a variable named TULVO_TOKENS would still be passed on.
    for (std::string_view p : kept) secret = secret || kv.starts_with(p);
    if (!secret) env.emplace_back(kv);
  }
  return env;
}

void SetVar(std::vector<std::string>& env, std::string_view name, std::string_view value) {
  std::string entry(name);
  entry += '=';
  const size_t prefix = entry.size();
  entry += value;
  for (std::string& kv : env)
    if (kv.compare(0, prefix, entry, 0, prefix) == 0) {
      // entry is moved from here, so the loop must not go on comparing with it.
      kv = std::move(entry);
      return;
    }
  env.push_back(std::move(entry));
}

}  // namespace tulvo::acp
