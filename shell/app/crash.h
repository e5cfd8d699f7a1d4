// The crash report: every fatal end of the shell appends one entry to
// crash/shell.txt in the app data folder, which the backend reports and
// deletes at its next start.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace tulvo::shell {

// "panicked at file:line:column:\nmessage\n" ("…column\n" without a message).
std::string panic_text(std::string_view message, const std::source_location& where);

// Appends one entry to the file, making its folder; failures are ignored.
void record_panic(const std::string& file, std::string_view message,
                  const std::source_location& where);

// From now on fatal(), std::terminate and the fatal signals write to the file.
void install_crash_hook(const std::string& file);

// Records the message and ends the process.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace tulvo::shell
