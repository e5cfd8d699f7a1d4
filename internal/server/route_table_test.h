// A project's table filled from the whole route table, as opening a
// project fills it.
#pragma once

#include <string>

#include "internal/server/http/mux.h"
#include "internal/server/route_table.h"

namespace tulvo::server {

inline void routes(const Server& s, Mux& mux, const std::string& dist) {
  for (const auto& module : RouteTable(dist)) module(s, mux);
}

}  // namespace tulvo::server
