// How the script-facing edit routes answer: an envelope, and the audit line
// it completes.
#pragma once

#include <string>

#include "internal/script/records.h"
#include "internal/server/host/audit.h"
#include "internal/server/host/host.h"
#include "internal/server/http/request.h"

namespace tulvo::scripts {

struct Answer {
  server::AuditRec rec;
  script::Envelope env;
};

// Completes the record from the envelope (its execution id, status and,
// on failure, the message), appends it to the audit log and answers the
// envelope with status 200.
void answer(const server::Server& s, server::Response& res, Answer a);

// Who a step is recorded as: a request marked as a script's is "script"
// and an agent's token "agent", whatever the body claims; else the body's
// name, or def.
std::string whoOf(const server::Request& req, const std::string& claimed, const std::string& def);

}  // namespace tulvo::scripts
