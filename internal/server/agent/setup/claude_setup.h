// Claude Code's set-up: its state, its install from the vendor's script,
// and its sign-in through its own command line.
#pragma once

#include <string>

#include "internal/errs/error.h"
#include "internal/server/agent/setup/program_setup.h"

namespace tulvo::setup {

ClaudeState ClaudeStateOf(ProgramSetup& area);
// Starts the install unless one runs; the state either way.
ClaudeState InstallClaude(ProgramSetup& area);
// Starts the sign-in unless one runs; refused while Claude Code is not
// installed.
errs::Result<ClaudeState> SignInClaude(ProgramSetup& area);
// The sign-in page the last sign-in printed; refused when there is none.
errs::Result<std::string> ClaudeLoginPage(ProgramSetup& area);

// Opens the address in the desktop's browser without waiting for it.
void OpenInBrowser(const std::string& url);

}  // namespace tulvo::setup
