/*
 * Reads a document in a fixed order: resources by id, then the sequence with its rate, size and
 * start, then our metadata, and last the storyline through FXWalk, which fills the clips. The rate
 * has to be settled before the start and the walk, as both count in frames. Attributes that do not
 * read leave defaults; errors come only from a wrong root, a missing sequence or the walk.
 */
#include "internal/interchange/fcpxml_read.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/interchange/fcpxml_node.h"
#include "internal/interchange/fcpxml_time.h"
#include "internal/interchange/fcpxml_walk.h"
#include "internal/jsonform/record.h"
#include "internal/project/rates.h"
#include "internal/textfmt/base64.h"

namespace tulvo::interchange {

namespace {

// Leftover characters make the result 0, so width="wide" reads like a missing width.
int64_t whole(std::string_view s) {
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

// A list of our records from a Base64 JSON value; none when either
// decoding fails or the value is no list.
template <class T>
std::optional<std::vector<T>> records(std::string_view value) {
  const auto bytes = textfmt::FromBase64(value);
  if (!bytes) return std::nullopt;
  auto j = jsonform::parse(*bytes);
  std::vector<T> out;
  if (!j || !j->is_array() || !jsonform::fromValue(*j, out)) return std::nullopt;
  return out;
}

}  // namespace

errs::Result<Xtimeline> readFCPXML(std::string_view bytes) {
  const auto doc = FXDocument::Parse(bytes);
  if (!doc || doc->Root().Name() != "fcpxml") return errs::Error("this is not an FCPXML file");
  const FXNode root = doc->Root();

  FXMedia media, effects;
  std::map<std::string, FXNode, std::less<>> formats;
  for (FXNode r = root.Find("resources").First(); r; r = r.Next()) {
    const std::string id(r.Attr("id"));
    // Nothing can refer to a resource without an id. When an id repeats within a map, the last one
    // wins.
    if (id.empty()) continue;
    if (r.Name() == "asset" || r.Name() == "media")
      media.insert_or_assign(id, r);
    else if (r.Name() == "format")
      formats.insert_or_assign(id, r);
    else if (r.Name() == "effect")
      effects.insert_or_assign(id, r);
  }

  // A compound clip's media may hold a sequence of its own ahead of the
  // project's; the project's is the one meant.
  const FXNode project = root.Find("project");
  FXNode seq = project.Find("sequence");
  if (!seq) seq = root.Find("sequence");
  if (!seq) return errs::Error("there is no sequence in this FCPXML file");

  Xtimeline x;
  x.Name = project.Attr("name");
  if (const auto f = formats.find(seq.Attr("format")); f != formats.end()) {
    if (const double d = FXTime(f->second.Attr("frameDuration")); d > 0)
      x.Fps = project::SnapRate(1 / d);
    x.w = whole(f->second.Attr("width"));
    x.h = whole(f->second.Attr("height"));
  }
  // Comes before tcStart is read, because FXFrames needs a usable rate.
  if (!TimelineRate(x.Fps)) x.Fps = 24;
  if (const std::string_view tc = seq.Attr("tcStart"); !tc.empty()) {
    int64_t frames = 0;
    if (const double s = FXTime(tc); FXFrames(s, x.Fps, frames)) {
      x.start = s;
      x.hasStart = true;
    }
  }

  // Held back until the walk is done, since the walk puts the storyline's markers into x.markers.
  // The optional tells a decoded empty list, which clears those markers, from no list, which keeps
  // them.
  std::optional<std::vector<engine::Marker>> markers;
  // Child, not Find, so that metadata deeper down, such as a clip's, is not taken for the
  // sequence's.
  for (FXNode md = seq.Child("metadata").First(); md; md = md.Next()) {
    if (md.Attr("key") == "com.tulvo.tracks") {
      if (auto t = records<engine::Track>(md.Attr("value"))) x.tracks = std::move(*t);
    } else if (md.Attr("key") == "com.tulvo.markers") {
      if (auto m = records<engine::Marker>(md.Attr("value"))) markers = std::move(m);
    }
  }

  const FXNode spine = seq.Find("spine");
  // A sequence without a storyline is no error; it gives a timeline with no clips.
  if (!spine) return x;
  if (auto st = FXWalk(spine, media, effects, x); !st) return st.error();
  if (markers) x.markers = std::move(*markers);
  // Our writer puts the k-th video track on lane k, which reads as track
  // k + 1.
  if (!x.tracks.empty())
    for (Xclip& c : x.Clips)
      if (c.Video) c.Track = std::max<int64_t>(c.Track - 1, 1);
  return x;
}

}  // namespace tulvo::interchange
