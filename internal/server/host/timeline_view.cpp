/*
 * Looks up a live timeline and swaps in a copy of the named proposal's result; an unknown, foreign
 * or resultless proposal silently leaves the live one.
 */
#include "internal/server/host/timeline_view.h"

#include <memory>

namespace tulvo::server {

std::optional<engine::Live> ViewOf(engine::Engine& e, const Request& req, const std::string& id) {
  auto live = e.Get(id);
  if (!live) return std::nullopt;
  if (std::string prop = req.Query("proposal"); !prop.empty())
    if (auto p = e.Proposal(prop); p && p->timeline == id && p->after)
      live->timeline = std::make_shared<const engine::Timeline>(*p->after);
  return live;
}

}  // namespace tulvo::server
