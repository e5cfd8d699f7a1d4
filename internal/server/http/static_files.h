// Serving one file from disk as a static server does: its content type by
// name, Last-Modified with If-Modified-Since, and a single byte range.
#pragma once

#include <string>

#include "internal/server/http/request.h"

namespace tulvo::server {

// A missing or unreadable file, or a folder, answers 404 "404 page not found".
void serveFile(Response& res, const Request& req, const std::string& file);

}  // namespace tulvo::server
