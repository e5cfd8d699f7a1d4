/*
 * Takes the lowest free number for the new id, then inserts the track so that the video tracks
 * stay together ahead of the first other one.
 */
#include "internal/engine/edit/tracks.h"

#include <algorithm>

#include "internal/engine/edit/apply.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {

errs::Result<std::string> addTrack(Timeline& t, std::string_view kind) {
  std::string prefix;
  if (kind == "video")
    prefix = "V";
  else if (kind == "audio")
    prefix = "A";
  else
    return fail("kind is video or audio");
  std::string id;
  for (int64_t n = 1;; ++n) {
    id = prefix + std::to_string(n);
    // Passed over before asking the mint, which records a grant: only an id that no track has is
    // taken.
    if (track(t, id)) continue;
    if (!t.mint || t.mint->take(id)) break;
  }
  Track tr;
  tr.id = id;
  tr.name = id;
  tr.kind = std::string(kind);
  auto at = t.tracks.end();
  if (kind == "video")
    at = std::find_if(t.tracks.begin(), t.tracks.end(),
                      [](const Track& o) { return o.kind != "video"; });
  t.tracks.insert(at, std::move(tr));
  return id;
}

}  // namespace tulvo::engine
