// Whether the outside agent programs have credentials: Claude Code by
// asking it, Codex and Gemini CLI by the files and variables they read.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::runs {

// Whether the Claude Code at path says it is signed in ("auth status"),
// the answer kept for 10 s for that path. Callers wait for one answer
// while the command runs.
bool SignedIn(const std::string& path);
// Makes the next SignedIn ask again.
void ForgetSignIn();

// Whether Codex or Gemini CLI has credentials: only files and variables
// that exist count, none is read. Never for another id.
bool AgentSignedIn(std::string_view id);

}  // namespace tulvo::runs
