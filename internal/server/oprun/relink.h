// Sources whose files went missing: finding them, and pointing them at
// their files again, one by its new path or all of them by a folder to
// look in.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::oprun {

struct Relinked {
  std::string src;
  std::string path;
  bool changed = false;  // the new file's size is not the one recorded at import
};

struct RelinkAnswer {
  std::vector<Relinked> relinked;
  std::vector<std::string> missing;  // sources a folder relink found no file for
};

// {"relinked": [{"changed", "path", "src"}], "missing": [...]}.
nlohmann::json RelinkJSON(const RelinkAnswer& answer);

// Whether the file the source plays is missing. Compounds, sources without
// media and media elsewhere than on this machine are never offline.
bool IsOffline(const server::Server& s, const engine::Source& src);

// {"src", "name", "path"} of each offline source, in the project's order.
nlohmann::json OfflineList(const server::Server& s);

// With a source id: that source to path. Without: each offline source to a
// file of the same name under folder, the one of the recorded size when
// several are there; the sources it cannot relink are listed as missing.
errs::Result<RelinkAnswer> RelinkSources(std::stop_token stop, const server::Server& s,
                                         const std::string& id, const std::string& path,
                                         const std::string& folder);

// GET /api/sources/offline and POST /api/sources/relink.
void RelinkModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::oprun
