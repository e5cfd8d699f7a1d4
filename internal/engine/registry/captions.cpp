/*
 * Turns the words heard in a cut into engine commands, leaving the timeline itself untouched. Both
 * builds fetch the words between from and to with engine::Said and stop with a hinted error if
 * there are none. Captions become one title each, behind a track_add when no track is named; the
 * ranges found by engine::Gaps become one extract each. The commands run in list order, so that
 * order must be kept, and a named track is not checked here.
 */
#include "internal/engine/registry/captions.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/eval/captions.h"
#include "internal/engine/eval/gaps.h"
#include "internal/engine/eval/said.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/text_ops.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// A JSON number cut toward zero to a whole count; anything else (absent,
// null, another kind) takes the build's own default.
int64_t whole(const Args& args, std::string_view name, int64_t otherwise) {
  const json& v = arg(args, name);
  if (!v.is_number()) return otherwise;
  // Truncating first leaves Round no fraction to act on: 12.9 gives 12.
  return textfmt::Round(std::trunc(v.get<double>()));
}

// The first "V" and a number that no track of the timeline has.
std::string freeVideoTrack(const engine::Timeline& t) {
  // The loop needs no upper bound, since a timeline has finitely many tracks. With V1, V2 and V4
  // present it returns V3.
  for (int64_t n = 1;; ++n) {
    std::string id = "V" + std::to_string(n);
    if (!engine::track(t, id)) return id;
  }
}

}  // namespace

Lowered captionOps(const engine::Timeline& t, const engine::Sources& sources, const Args& args) {
  const auto words = engine::Said(t, sources, whole(args, "from", 0), whole(args, "to", 0));
  if (words.empty())
    return errs::Hinted(engine::ErrNothingSaid(),
                        "hear its sources first (media.transcribe) or read in subtitles "
                        "(media.subtitles)");
  // Counts in frames apart from chars and lines. With these defaults a word at 0 to 10 gets 10 + 6
  // = 16 frames, raised to the least of 18.
  const auto caps =
      engine::Captions(words, whole(args, "chars", 32), whole(args, "lines", 2),
                       whole(args, "pause", 12), whole(args, "hold", 6), whole(args, "least", 18));

  std::string look = str(arg(args, "look"));
  if (look.empty()) look = "clean";
  // The style fields the call gave, as it gave them.
  std::map<std::string, json> style;
  // Picks out the style fields by name, so arguments such as from or chars stay out of the title's
  // style.
  for (const Param& p : titleStyle())
    if (auto it = args.find(p.Name); it != args.end()) style[p.Name] = it->second;

  std::vector<engine::Op> ops;
  std::string trackID = str(arg(args, "track"));
  if (trackID.empty()) {
    // The track_add carries no id, so the titles work only if the engine numbers the new track the
    // same way.
    trackID = freeVideoTrack(t);
    engine::Op add;
    add.op = "track_add";
    add.kind = "video";
    ops.push_back(std::move(add));
  }
  for (const engine::Caption& c : caps) {
    engine::Op title;
    title.op = "title";
    title.at = c.at;
    title.len = c.len;
    title.text = c.text;
    title.look = look;
    title.track = trackID;
    title.style = style;
    // Set after the shared style is copied in, so it replaces a word_at given in the call.
    title.style["word_at"] = c.word_at;
    ops.push_back(std::move(title));
  }
  return ops;
}

Lowered tightenOps(const engine::Timeline& t, const engine::Sources& sources, const Args& args) {
  const json& given = arg(args, "fillers");
  // Fillers are taken out unless the call says false.
  const bool fillers = given.is_boolean() ? given.get<bool>() : true;
  const auto words = engine::Said(t, sources, whole(args, "from", 0), whole(args, "to", 0));
  if (words.empty())
    return errs::Hinted(engine::ErrNothingSaid(), "hear its sources first (media.transcribe)");

  // Left empty when no tracks are named, and the cut then reaches the tracks without a
  // restriction.
  std::vector<std::string> tracks;
  if (const json& list = arg(args, "tracks"); list.is_array())
    for (const json& e : list)
      if (e.is_string()) tracks.push_back(e.get<std::string>());

  const int64_t pause = whole(args, "pause", 12);
  std::vector<engine::Op> ops;
  for (const engine::CutRange& r : engine::Gaps(words, pause, whole(args, "keep", 6), fillers)) {
    engine::Op cut;
    cut.op = "extract";
    cut.from = r.from;
    cut.to = r.to;
    cut.tracks = tracks;
    ops.push_back(std::move(cut));
  }
  // An empty list would look like success, so it becomes an error that mentions fillers only if
  // they were looked for.
  if (ops.empty())
    return errs::Error(fmt::format("nothing to tighten: no pause is longer than {} frames{}", pause,
                                   fillers ? " and no filler words" : ""));
  return ops;
}

}  // namespace tulvo::registry
