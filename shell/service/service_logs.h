// The backend's output files in the shell's log folder, three older
// generations kept, and the shell's own lines about starting it.
#pragma once

#include <string>

#include "internal/osproc/fd.h"

namespace tulvo::shell {

// "service.log" → "service.2.log"; a name without "." gets ".2".
std::string generation_name(const std::string& name, int generation);

// Moves the generations on, oldest first, and creates the file afresh; an
// invalid descriptor (the backend's output then goes nowhere) when it can't.
osproc::Fd open_service_log(const std::string& folder, const std::string& name);

// To standard error, and after "tulvolabs: " to service.err.log.
void log_service_error(const std::string& folder, const std::string& message);

}  // namespace tulvo::shell
