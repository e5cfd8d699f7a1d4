// The set-up cards, and Codex's and Gemini CLI's installs (runtime parts)
// and sign-ins (over ACP).
#pragma once

#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/agent/setup/program_setup.h"

namespace tulvo::setup {

// Whether the id is one of the three agents with a set-up card.
bool HasCard(std::string_view id);
// The card of "claude", "codex" or "gemini".
AgentSetup CardOf(ProgramSetup& area, const std::string& id);
// The three cards in order.
std::vector<AgentSetup> Cards(ProgramSetup& area);

// Asks the runtime for Codex's or Gemini CLI's part; refused when it does
// not offer one.
errs::Result<AgentSetup> InstallAgent(ProgramSetup& area, const std::string& id);
// Starts the sign-in unless one runs; refused when the program is missing.
errs::Result<AgentSetup> SignInAgent(ProgramSetup& area, const std::string& id);
// The sign-in page of the sign-in under way; refused when there is none.
errs::Result<std::string> AgentLoginPage(ProgramSetup& area, const std::string& id);

}  // namespace tulvo::setup
