// The page's routes to the host's account, and the two pages the user's
// browser comes back to at the end of a browser sign-in.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::cloud {

// The account's state, sign-in, sign-out, site pages and device list.
void AccountModule(const server::Server& s, server::Mux& mux);
// Removing a device; the model relay's usage row stands between the two.
void DeviceRemovalModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::cloud
