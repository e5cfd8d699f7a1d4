// The backend's address for a window's page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tulvo::shell {

// "home" → /?home, a project → /p/<id>/ (the id percent-encoded), empty →
// /; then token=… after "?" or "&" when the token is not empty.
std::string page_url(uint16_t port, std::string_view word, std::string_view token);

}  // namespace tulvo::shell
