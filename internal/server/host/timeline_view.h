// The timeline a page request looks at: the live one, or the one a
// proposal of it would leave.
#pragma once

#include <optional>
#include <string>

#include "internal/engine/session/engine.h"
#include "internal/server/http/request.h"

namespace tulvo::server {

// The engine's live timeline of the id, or, when the request's "proposal"
// query names a proposal of that timeline that holds its result, that
// result; the revision is always the live one. None for no such timeline.
std::optional<engine::Live> ViewOf(engine::Engine& e, const Request& req, const std::string& id);

}  // namespace tulvo::server
