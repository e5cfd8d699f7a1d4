/*
 * Words the sign-in message by the first case that fits: an agent with a card is sent to Settings,
 * one offering no methods to this computer, and any other gets its methods listed.
 */
#include "internal/server/agent/runs/sign_in_asked.h"

#include <fmt/format.h>

#include "internal/server/agent/runs/harness_spec.h"

namespace tulvo::runs {

std::string SignInAsked(const AgentSpec& spec, const std::vector<acp::AuthMethod>& methods) {
  if (std::string_view card = AgentName(spec.id); !card.empty())
    return fmt::format(
        "{} needs you to sign in: sign it in on its card in Settings, then try again.", card);
  const std::string& name = spec.name.empty() ? spec.id : spec.name;
  if (methods.empty())
    return fmt::format("{} needs you to sign in: sign it in on this computer, then try again.",
                       name);
  std::string ways;
  for (const acp::AuthMethod& m : methods) {
    // Two methods read as "Browser (opens a page); API key": no separator comes before the first.
    if (!ways.empty()) ways += "; ";
    ways += m.name.empty() ? m.id : m.name;
    if (!m.description.empty()) ways += " (" + m.description + ")";
  }
  return fmt::format("{} needs you to sign in. The ways it offers: {}.", name, ways);
}

}  // namespace tulvo::runs
