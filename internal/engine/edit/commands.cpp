#include "internal/engine/edit/commands.h"

#include <map>
#include <string_view>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/clip_making.h"
#include "internal/engine/edit/multicam.h"
#include "internal/engine/edit/paste.h"
#include "internal/engine/edit/placement.h"
#include "internal/engine/edit/structure.h"
#include "internal/engine/edit/trim.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// The commands built so far, one row each; names match byte for byte.
const std::map<std::string_view, Command>& commands() {
  static const std::map<std::string_view, Command> table{
      {"insert", cmdInsert},
      {"overwrite", cmdOverwrite},
      {"replace", cmdReplace},
      {"lift", cmdLift},
      {"extract", cmdExtract},
      {"delete", cmdDelete},
      {"trim", cmdTrim},
      {"roll", cmdRoll},
      {"slip", cmdSlip},
      {"slide", cmdSlide},
      {"split", cmdSplit},
      {"hold", cmdHold},
      {"move", cmdMove},
      {"set", cmdSet},
      {"keyframe", cmdKeyframe},
      {"effect", cmdEffect},
      {"title", cmdTitle},
      {"solid", cmdSolid},
      {"adjustment", cmdAdjustment},
      {"motion_clip", cmdMotionClip},
      {"motion", cmdMotion},
      {"transition", cmdTransition},
      {"follow", cmdFollow},
      {"paste", cmdPaste},
      {"multicam", cmdMulticam},
      {"angle", cmdAngle},
      {"land", cmdLand},
      {"marker", cmdMarker},
      {"marker_set", cmdMarkerSet},
      {"marker_delete", cmdMarkerDelete},
      {"track_add", cmdTrackAdd},
      {"track_remove", cmdTrackRemove},
      {"track_set", cmdTrackSet},
      {"track_restore", cmdTrackRestore},
      {"link", cmdLink},
      {"unlink", cmdUnlink},
      {"timeline_set", cmdTimelineSet},
      {"restore", cmdRestore},
  };
  return table;
}

}  // namespace

errs::Status applyOne(const Sources& sources, Timeline& t, Op& op) {
  auto it = commands().find(op.op);
  if (it == commands().end()) return fail("no command {}", textfmt::Q(op.op));
  Ctx ctx{sources, t, op, {}};
  return it->second(ctx);
}

}  // namespace tulvo::engine
