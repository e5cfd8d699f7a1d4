// Who asks for a render. The app's own requests may write anywhere the
// render's checks allow; an agent run, a script or a plug-in writes only
// inside the project folder.
#pragma once

#include <string_view>

#include "internal/server/http/request.h"

namespace tulvo::jobs {

enum class Asker { app, agent, script, plugin };

// An op call's asker from its context: an agent run or By "agent" is an
// agent; a script's token, By "script" or no By at all a script; a By
// "plugin:…" a plug-in; any other By the app.
Asker AskerOf(std::string_view run, std::string_view token, std::string_view by);

// An HTTP request's asker: an agent's token is an agent, a request carrying
// a script's header a script, the app's token without one the app.
Asker AskerOf(const server::Request& req);

}  // namespace tulvo::jobs
