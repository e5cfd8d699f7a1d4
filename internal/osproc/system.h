// The system's name and version, for problem reports.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::osproc {

// The distribution and kernel, for example
// "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)".
std::string System();

// System's answer from the text of an os-release file and the kernel
// release: PRETTY_NAME, else NAME ("Linux" when missing) and VERSION_ID
// when given, then " (kernel <release>)".
std::string systemName(std::string_view osRelease, std::string_view kernel);

}  // namespace tulvo::osproc
