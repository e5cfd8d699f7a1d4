/*
 * Adds, changes and deletes timeline markers for edit commands. Each command reads its input from
 * the op in the context and writes to the timeline beside it. Changing and deleting look the
 * marker up by id first, so an unknown id fails before anything is altered.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/structure.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

// The place of the marker with the id, or "no marker %s".
errs::Result<size_t> markerOf(const Timeline& t, const std::string& id) {
  auto it =
      std::find_if(t.markers.begin(), t.markers.end(), [&](const Marker& m) { return m.id == id; });
  if (it == t.markers.end()) return fail("no marker {}", id);
  return static_cast<size_t>(it - t.markers.begin());
}

}  // namespace

errs::Status cmdMarker(Ctx& x) {
  const Op& o = x.op;
  if (o.name.empty() && o.note.empty()) return fail("a marker needs a name or a note");
  Marker m;
  m.id = newID(x.t, "m");
  m.at = std::max<int64_t>(0, o.at);
  m.len = std::max<int64_t>(0, o.len);
  m.name = o.name;
  m.note = o.note;
  m.color = o.color;
  m.by = o.by;
  m.agent = o.agent.value_or(false);
  // Appended whatever its place: nothing in this function sorts the list by at.
  x.t.markers.push_back(std::move(m));
  return {};
}

errs::Status cmdMarkerSet(Ctx& x) {
  auto it = markerOf(x.t, x.op.marker);
  if (!it) return it.error();
  Marker& m = x.t.markers.edit(*it);
  const Op& o = x.op;
  // An at of 0 reads as not given: a negative one takes the marker to 0.
  if (o.at != 0) m.at = std::max<int64_t>(0, o.at);
  // Empty text reads as not given, so these three can be replaced here but not emptied.
  if (!o.name.empty()) m.name = o.name;
  if (!o.note.empty()) m.note = o.note;
  if (!o.color.empty()) m.color = o.color;
  // An optional, so a given false still switches the flag off.
  if (o.agent) m.agent = *o.agent;
  return {};
}

errs::Status cmdMarkerDelete(Ctx& x) {
  auto it = markerOf(x.t, x.op.marker);
  if (!it) return it.error();
  x.t.markers.erase(*it);
  return {};
}

}  // namespace tulvo::engine
