// Who asks for a render. The app's own requests may write anywhere the
// render's checks allow; an agent run, a script or a plug-in writes only
// inside the project folder.
#pragma once

#include "internal/server/http/request.h"

namespace tulvo::jobs {

enum class Asker { app, agent, script, plugin };

// An HTTP request's asker: an agent's token is an agent, a request carrying
// a script's header a script, the app's token without one the app.
Asker AskerOf(const server::Request& req);

}  // namespace tulvo::jobs
