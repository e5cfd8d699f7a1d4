// Signing an ACP agent program in: the program is started for the
// sign-in alone, told who we are and asked to authenticate.
#pragma once

#include <functional>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/agent/runs/records.h"
#include "internal/server/agent/setup/within.h"

namespace tulvo::setup {

// Called with each sign-in page address the program prints on standard
// error, from the reading thread.
using PageSeen = std::function<void(const std::string& url)>;

// Starts the spec's program, sends initialize and then authenticate with
// the method id, and answers authenticate's outcome. The program is killed
// when the limit passes and on return; its own requests are refused.
errs::Status AcpSignIn(const Within& limit, const runs::AgentSpec& spec, const std::string& method,
                       const PageSeen& page);

}  // namespace tulvo::setup
