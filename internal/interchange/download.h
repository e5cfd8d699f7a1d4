// How the timeline download routes name what they answer.
#pragma once

#include <string>
#include <string_view>

#include "internal/server/http/request.h"

namespace tulvo::interchange {

// Sets the answer's Content-Type and, unless the request asks for it
// inline, a Content-Disposition naming the file as the name made a file
// name and the extension: a plain-ASCII filename and the UTF-8 filename*.
void attach(server::Response& res, const server::Request& req, const std::string& name,
            std::string_view ext, std::string_view contentType);

}  // namespace tulvo::interchange
