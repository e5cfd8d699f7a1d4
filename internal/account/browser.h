// Opening the sign-in page in the desktop's browser.
#pragma once

#include <string>

#include "internal/errs/error.h"

namespace tulvo::account {

// Hands an http or https address to xdg-open as its one argument and does
// not wait for it. Any other address is refused: xdg-open would open a
// file for it, or read a leading "-" as an option.
errs::Status OpenBrowser(const std::string& url);

}  // namespace tulvo::account
