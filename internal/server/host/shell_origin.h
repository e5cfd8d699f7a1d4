// Where the desktop shell serves its own copy of the page: under a scheme
// of its own (tulvo://tulvo.localhost/), and over http under the same
// reserved host name (http://tulvo.localhost/). tulvo-records writes the same values into the
// page's records.gen.ts.
#pragma once

#include <string_view>

namespace tulvo::server {

inline constexpr std::string_view kShellScheme = "tulvo";
inline constexpr std::string_view kShellHost = "tulvo.localhost";

}  // namespace tulvo::server
