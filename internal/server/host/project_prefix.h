// The project prefix of a URL path: /p/{id}/... or /api/p/{id}/...
#pragma once

#include <string>
#include <string_view>

namespace tulvo::server {

struct ProjectPrefix {
  std::string id;
  std::string rest;  // the path without the prefix; /api/p/ keeps its /api/
  bool ok = false;
};

ProjectPrefix splitProject(std::string_view path);

}  // namespace tulvo::server
