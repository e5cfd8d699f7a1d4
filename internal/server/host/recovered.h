// The panic guard of every project request.
#pragma once

#include <exception>

#include "internal/server/host/host.h"
#include "internal/server/http/request.h"

namespace tulvo::server {

// Answers a handler's failure: logs it with the stack, reports it to
// telemetry as a panic, and answers 500 "something went wrong in the
// editor" — unless the answer had already started, when a 500 would be
// written into it: then the connection just ends.
void Recovered(Host& h, Response& res, Request& req, const std::exception_ptr& failure,
               bool started);

}  // namespace tulvo::server
