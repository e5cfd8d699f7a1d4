/*
 * Makes a timeline's OTIO and FCPXML documents from the server's current engine and files. Both
 * writers get FilesOf, and each call loads the engine afresh.
 */
#include "internal/server/exchange/timeline_bytes.h"

#include "internal/engine/session/engine.h"
#include "internal/interchange/fcpxml_write.h"

namespace tulvo::exchange {

interchange::ProjectFiles FilesOf(const server::Server& s) {
  auto e = s.Engine();
  // Without an engine the sources are empty; the lookup keeps its own copy of s.
  return {e ? e->Src() : engine::Sources(),
          [s](std::string_view stored) { return s.File(stored); }};
}

std::string OtioBytes(const server::Server& s, const engine::Timeline& t) {
  return interchange::OtioBytes(FilesOf(s), t);
}

std::string FcpxmlBytes(const server::Server& s, const engine::Timeline& t) {
  auto e = s.Engine();
  auto project = e ? e->Project() : nullptr;
  return interchange::FcpxmlBytes(FilesOf(s), project ? project->name : std::string(), t);
}

}  // namespace tulvo::exchange
