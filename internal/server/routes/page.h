// The page build: files of the dist folder, and index.html for every path
// that is not one, so the page does its own routing; paths under /api/ are
// never the page.
#pragma once

#include <string>

#include "internal/server/http/listener.h"

namespace tulvo::server {

Handler pageBuild(std::string dist);

}  // namespace tulvo::server
