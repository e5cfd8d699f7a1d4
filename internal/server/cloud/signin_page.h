// The page the user's browser shows at the end of a browser sign-in.
#pragma once

#include <string>

#include "internal/server/http/request.h"

namespace tulvo::cloud {

// Answers the page with its title and line, HTML-escaped.
void SignInPage(server::Response& res, int status, const std::string& title,
                const std::string& line);

}  // namespace tulvo::cloud
