// The process log: one line at a time, with the date and time, on standard
// error.
#pragma once

#include <string_view>

#include <fmt/format.h>

namespace tulvo::logtail {

// Writes "YYYY/MM/DD HH:MM:SS " and the line to standard error and to the
// in-memory tail Service (tail.h).
void Log(std::string_view line);

template <class... A>
void Logf(fmt::format_string<A...> f, A&&... a) {
  Log(fmt::format(f, std::forward<A>(a)...));
}

// Logs the line and ends the process: for faults in the program's own
// declarations, found at start.
[[noreturn]] void Fatal(std::string_view line);

}  // namespace tulvo::logtail
