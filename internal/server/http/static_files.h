// Serving one file from disk as a static server does: its content type by
// name, Last-Modified with If-Modified-Since, and a single byte range.
#pragma once

#include <string>

#include "internal/server/http/request.h"

namespace tulvo::server {

// Whose file it is. The page build's files are served by their names; a
// file a project holds came from outside, and is served on the app's origin,
// so only as the pictures, sound, video and data the page reads: anything
// else goes as a download, and no file of it is sniffed into another type.
enum class FileOrigin { pageBuild, project };

// A missing or unreadable file, or a folder, answers 404 "404 page not found".
void serveFile(Response& res, const Request& req, const std::string& file,
               FileOrigin origin = FileOrigin::pageBuild);
// As serveFile, but false with the answer untouched when there is no
// regular file there to read.
bool serveFileIfThere(Response& res, const Request& req, const std::string& file,
                      FileOrigin origin = FileOrigin::pageBuild);

}  // namespace tulvo::server
