/*
 * Joins clips into a link group or takes them out by writing the link id of each named clip, an
 * empty id meaning no link. Track locks are not checked.
 */
#include <string>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/edit/structure.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

// Only the named clips change: former partners keep their link.
errs::Status relinkNamed(Ctx& x, const std::string& id) {
  for (const std::string& name : x.op.clips) {
    auto c = get(x.t, name);
    if (!c) return c.error();
    (*c)->link = id;
  }
  return {};
}

}  // namespace

errs::Status cmdLink(Ctx& x) {
  if (x.op.clips.empty()) return fail("no clips named");
  if (x.op.clips.size() < 2) return fail("link needs two clips or more");
  // The id is made once, before the loop, so the named clips all get the same one.
  return relinkNamed(x, newID(x.t, "l"));
}

errs::Status cmdUnlink(Ctx& x) {
  if (x.op.clips.empty()) return fail("no clips named");
  return relinkNamed(x, "");
}

}  // namespace tulvo::engine
