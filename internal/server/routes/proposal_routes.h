// The page's routes on the agents' proposals: listing, keeping, refitting
// and discarding, each one engine call made as the artist.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

void proposals(const Server& s, Response& res, Request& req);
void keepProposal(const Server& s, Response& res, Request& req);
void discardProposal(const Server& s, Response& res, Request& req);
void refitProposal(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
