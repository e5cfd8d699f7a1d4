// What a turn says when its agent answered that it needs signing in first:
// which agent, and where the artist signs it in.
#pragma once

#include <string>
#include <vector>

#include "internal/server/agent/acp/wire.h"
#include "internal/server/agent/runs/records.h"

namespace tulvo::runs {

// The reason of a run's refusal when its agent needs signing in.
inline constexpr std::string_view kSignInRefusal = "signin";

// An agent with a set-up card of its own is signed in from there; any other
// agent is told with the ways to sign in it listed.
std::string SignInAsked(const AgentSpec& spec, const std::vector<acp::AuthMethod>& methods);

}  // namespace tulvo::runs
