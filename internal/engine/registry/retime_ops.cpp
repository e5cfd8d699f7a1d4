// The retime domain: constant speeds, freezes, frame holds, speed ramps and
// landing a source frame on a record frame.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// The smallest speed size the set command takes.
constexpr double kLeastSpeed = 0.01;

// Anything other than a JSON true counts as off, a missing argument included. The type is tested
// first because get<bool>() throws on a value that is not a boolean.
bool flag(const Args& args, std::string_view name) {
  const json& v = arg(args, name);
  return v.is_boolean() && v.get<bool>();
}

// The length that keeps the clip's source frames at the new speed, held
// to what its source has left after its in point.
int64_t fittedLength(const engine::Timeline& t, const engine::Sources& sources,
                     const engine::Clip& c, double speed) {
  // A stored speed of 0 counts as normal speed, and signs are dropped because direction does not
  // change how many source frames are used: 100 frames at speed 2 become 100 * 2 / 1 = 200 at
  // speed -1.
  const double was = c.speed == 0 ? 1 : std::abs(c.speed);
  const double size = std::abs(speed);
  // Halves round up, so 101 frames at double speed ask for 51 (from 50.5), and a very short clip
  // still keeps one frame.
  const int64_t want = std::max<int64_t>(1, std::llround(static_cast<double>(c.len) * was / size));
  const engine::Sources at = engine::At(sources, t.fps);
  const engine::Source* s = at.find(c.src);
  // Stills and frozen clips do not run through their source, so nothing limits them: a still of
  // 100 frames at speed 0.1 gets 1000. A clip whose source is not in the table is not limited
  // either.
  if (s == nullptr || s->still || c.freeze) return want;
  const auto room =
      static_cast<int64_t>(std::floor(static_cast<double>(s->frames - c.in) / size + 0.000001));
  // With 151 source frames and an in point of 50, double speed has room for floor(101 / 2) = 50,
  // which wins over the 51 wanted. The small amount added before the floor keeps a quotient that
  // lands just under a whole number from losing a frame. The lower bound is applied again because
  // room can be 0 or less when the in point is at or past the source's end.
  return std::max<int64_t>(1, std::min(room, want));
}

// Lowers to a set of the speed, joined by a rippling tail trim when fit changes the length. The
// two commands are applied in the order returned, so that order is part of the result.
Lowered speed(const engine::Timeline& t, const engine::Sources& sources, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  const engine::Clip& clip = **c;
  engine::Op set;
  set.op = "set";
  set.clip = clip.id;
  set.speed = numOf(arg(args, "speed"));
  // Speed 0 is normal speed and keeps the length; a size below the
  // command's least is refused by it, and would overflow the fitted length.
  if (!flag(args, "fit") || std::abs(*set.speed) < kLeastSpeed) return std::vector<engine::Op>{set};

  // The size of the speed is at least kLeastSpeed from here on, which fittedLength relies on
  // because it divides by it.
  const int64_t n = fittedLength(t, sources, clip, *set.speed);
  if (n == clip.len) return std::vector<engine::Op>{set};
  engine::Op trim;
  trim.op = "trim";
  trim.clip = clip.id;
  trim.edge = "tail";
  trim.ripple = true;
  // Negative shortens and positive lengthens: a 100 frame clip gets -50 at speed 2 and +100 at
  // speed 0.5.
  trim.delta = n - clip.len;
  // A shortening trims at the old speed, so the clip still has its
  // frames; a lengthening needs the new speed first to find its room.
  if (n < clip.len) return std::vector<engine::Op>{trim, set};
  return std::vector<engine::Op>{set, trim};
}

// Lowers to one set command. Whether the frame lies inside the clip is not checked here; the
// command refuses frame 100 of a 100 frame clip.
Lowered freeze(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  engine::Op set;
  set.op = "set";
  set.clip = (*c)->id;
  set.freeze = flag(args, "on");
  // Without a frame hold_at stays unset, which the check on last below depends on. A frame given
  // while turning the freeze off is still passed along.
  if (const json& f = arg(args, "frame"); f.is_number())
    set.hold_at = static_cast<int64_t>(std::trunc(numOf(f)));
  if (flag(args, "last")) {
    if (set.hold_at) return errs::Error("frame or last, not both");
    // Counted from the clip's start and not in source frames, so a clip of 100 frames holds 99.
    set.hold_at = (*c)->len - 1;
  }
  return std::vector<engine::Op>{set};
}

}  // namespace

// Only speed and freeze have a lowering function of their own, as they must look at the clip or
// weigh arguments against each other. The others name their command and let the arguments map onto
// its fields. The order of the pushes is the order of the list, which the tests pin.
std::vector<OpDef> retimeOps() {
  std::vector<OpDef> ops;
  ops.push_back(
      edit("retime.speed",
           "Play a clip faster, slower or backwards; it keeps its length and uses more or fewer "
           "source frames, or with fit it keeps its frames and its length follows the speed, what "
           "comes after on its track moving with its end",
           "set",
           {pClip,
            MakeParam("speed", "number", "1 real time, 0.5 half, 2 double, below 0 backwards")
                .Range(-100, 100)
                .Mandatory(),
            MakeParam(
                "fit", "bool",
                "Keep the frames the clip shows and change its length instead (2 halves it), as a "
                "phone editor does")})
          .writes({"clips", "length"})
          .ic("retime")
          .lower(speed)
          .ex({{{{"clip", "c4"}, {"speed", 0.5}}, "Half speed"},
               {{{"clip", "c4"}, {"speed", -1}}, "Backwards"},
               {{{"clip", "c4"}, {"speed", 2}, {"fit", true}},
                "Twice as fast and half as long, the rest closing up"}}));
  // The flag on must be given even though pOn carries a default, since validation runs before the
  // lowering.
  ops.push_back(
      edit("retime.freeze",
           "Hold one frame of the clip for its whole length: its first, the one frame frames into "
           "it, or its last",
           "set",
           {pClip, pOn.Mandatory().To("freeze"),
            MakeParam("frame", "frames",
                      "The frame to hold, counted from the clip's start (default 0, its first)")
                .AtLeast(0)
                .To("hold_at"),
            MakeParam("last", "bool", "Hold the last frame it plays")})
          .writes({"clips"})
          .ic("retime")
          .lower(freeze)
          .ex({{{{"clip", "c6"}, {"on", true}}, "Freeze c6"},
               {{{"clip", "c4"}, {"on", true}, {"last", true}}, "Hold the last frame of c4"},
               {{{"clip", "c4"}, {"on", true}, {"frame", 30}}, "Hold c4 on its frame 30"}}));
  // The arguments keep their names in the hold command: clip r, at 40 and len 8 arrive there
  // unchanged.
  ops.push_back(
      edit("retime.hold",
           "Hold the frame at record frame at: with len, a held piece that long cut in there, "
           "everything after moving down (an inserted frame hold); without, the clip is cut there "
           "and the rest of it holds that frame",
           "hold",
           {pClip, pAt.Mandatory(),
            MakeParam("len", "frames", "Frames to hold, cut in (none: the rest of the clip holds)")
                .InUnit("frames")
                .AtLeast(1)})
          .writes({"clips", "length"})
          .ic("retime")
          .ex({{{{"clip", "c4"}, {"at", 72}}, "Hold the rest of c4 from 3 s"},
               {{{"clip", "c4"}, {"at", 245}, {"len", 8}},
                "Hold c4's frame at 245 for 8 frames, then play on"}}));
  // The keys land in the clip's anim under speed, and an empty list removes the ramp. Validation
  // lets a key of 25 through; the set command is what refuses it.
  ops.push_back(
      edit("retime.ramp",
           "A speed ramp: the source runs at each key's speed, eased between (fast into a beat, "
           "slow through it); a linked sound follows with its pitch kept",
           "set", {pClip, pKeys.Mandatory().Range(-20, 20).To("anim.speed")})
          .writes({"clips.anim"})
          .ic("ours")
          .keyframable("speed")
          .ex({{{{"clip", "c4"},
                 {"keys", json::array({{{"f", 0}, {"v", 3}},
                                       {{"f", 10}, {"v", 0.3}, {"ease", "inout"}},
                                       {{"f", 20}, {"v", 3}}})}},
                "Fast in, slow on the beat at frame 12, fast out"}}));
  // The record frame must lie on the clip: one that covers 100 to 199 takes at 120 and refuses at
  // 20.
  ops.push_back(edit("retime.land",
                     "Slide a ramped clip's source so its frame in plays at record frame at, the "
                     "ramp allowed for: a moment on a beat",
                     "land", {pClip, pIn.Mandatory(), pAt.Mandatory()})
                    .writes({"clips"})
                    .ic("ours")
                    .ex({{{{"clip", "c4"}, {"in", 140}, {"at", 384}},
                          "Land the jump (its frame 140) on the beat at 384"}}));
  return ops;
}

}  // namespace tulvo::registry
