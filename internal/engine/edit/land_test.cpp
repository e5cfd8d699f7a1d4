/*
 * Runs the land command on small timelines and checks the in points it leaves or the message it
 * refuses with. Both tests start from linked(), change p or a track where a case needs it, and go
 * through appliedOn or refusedOn with the shared source table. Accepted cases compare the in point
 * of every clip, so a partner moved by mistake shows up as well as one left behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "internal/engine/edit/structure_fixture_test.h"

namespace tulvo::engine {
namespace {

using namespace testing;

const Sources& sources() {
  static const Sources s = [] {
    Source still = sourceOf("st", 1, true, false);
    // With 1 frame, st is far shorter than the clip, so a landing on it passes only if the length
    // check leaves stills out.
    still.still = true;
    return tableOf({sourceOf("s1", 1000), sourceOf("s2", 1000), still});
  }();
  return s;
}

Clip on(std::string id, std::string track, int64_t in, std::string src = "s1",
        std::string link = "l1") {
  // Clips start at 200 with 50 frames, so record frames 200 to 249 lie inside and 250 is the first
  // one past the end.
  Clip c = clipOn(std::move(id), std::move(track), 200, 50, in, std::move(src));
  c.link = std::move(link);
  return c;
}

// p on V1 at 200 for 50 frames from in 100, linked to sound a (same in),
// b (another in) and o (another source); q on V2 alone.
Timeline linked() {
  Clip q = on("q", "V2", 0, "s1", "");
  q.at = 0;
  return timelineOf(
      {trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2"), trackOf("A3")},
      {on("p", "V1", 100), q, on("a", "A1", 100), on("b", "A2", 120), on("o", "A3", 100, "s2")});
}

std::map<std::string, int64_t> ins(const Timeline& t) {
  std::map<std::string, int64_t> out;
  for (const Clip& c : t.clips) out[c.id] = c.in;
  return out;
}

TEST(Land, SlidesTheSourceOfTheClipAndItsPartners) {
  struct Case {
    const char* what;
    Timeline t;
    Op op;
    std::map<std::string, int64_t> want;
  };
  // Clip 0 is p and track 2 is A1, in the order linked() lists them; the edits here depend on that
  // order.
  Timeline fast = linked();
  fast.clips.edit(0).speed = 2;
  Timeline locked = linked();
  locked.tracks[2].lock = true;
  Timeline still = linked();
  still.clips.edit(0).src = "st";
  // The new in is the asked source frame less the offset of the record frame: at 249 the offset is
  // 49, so 500 gives 451. In the still case a stays at 100 because p's source is now st and a's is
  // still s1.
  const Case cases[] = {
      {"a still has no end",
       still,
       {.clip = "p", .in = 5000, .at = 210},
       {{"p", 4990}, {"q", 0}, {"a", 100}, {"b", 120}, {"o", 100}}},
      {"speed 1",
       linked(),
       {.clip = "p", .in = 500, .at = 210},
       {{"p", 490}, {"q", 0}, {"a", 490}, {"b", 120}, {"o", 100}}},
      {"at the clip's first frame",
       linked(),
       {.clip = "p", .in = 0, .at = 200},
       {{"p", 0}, {"q", 0}, {"a", 0}, {"b", 120}, {"o", 100}}},
      // At speed 2 frame 210 shows source frame 120: the offset is 20.
      {"speed 2",
       fast,
       {.clip = "p", .in = 500, .at = 210},
       {{"p", 480}, {"q", 0}, {"a", 480}, {"b", 120}, {"o", 100}}},
      {"a partner on a locked track stays",
       locked,
       {.clip = "p", .in = 500, .at = 249},
       {{"p", 451}, {"q", 0}, {"a", 100}, {"b", 120}, {"o", 100}}},
  };
  // Copied, not referenced, because op.op is filled in below and the table is const.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    c.op.op = "land";
    const Timeline out = appliedOn(sources(), c.t, c.op);
    EXPECT_EQ(ins(out), c.want);
    // Landing moves the source only; the clip's place and length on the track must stay.
    EXPECT_EQ(out.clips[0].at, 200);
    EXPECT_EQ(out.clips[0].len, 50);
  }
}

TEST(Land, Refusals) {
  struct Case {
    const char* what;
    Timeline t;
    Op op;
    const char* msg;
  };
  Timeline held = linked(), back = linked(), made = linked(), still = linked(), locked = linked();
  held.clips.edit(0).freeze = true;
  back.clips.edit(0).speed = -1;
  made.clips.edit(0).src.clear();
  made.clips.edit(0).title.emplace().text = "Hello";
  still.clips.edit(0).src = "st";
  still.clips.edit(0).in = 0;
  locked.tracks[0].lock = true;
  // The two source bounds in numbers: asking 5 at offset 10 gives in -5, and asking 990 gives 980,
  // whose 50 frames would end at 1030 in a source of 1000.
  const Case cases[] = {
      {"no clip", linked(), {.clip = "zz", .at = 210}, "no clip zz"},
      {"locked", locked, {.clip = "p", .at = 210}, "track V1 is locked"},
      {"held",
       held,
       {.clip = "p", .at = 210},
       "src s1 on V1 has no source playing forwards to land"},
      {"reversed",
       back,
       {.clip = "p", .at = 210},
       "src s1 on V1 has no source playing forwards to land"},
      {"a title",
       made,
       {.clip = "p", .at = 210},
       "the title “Hello” on V1 has no source playing forwards to land"},
      {"before the clip",
       linked(),
       {.clip = "p", .at = 199},
       "at 199 is outside src s1 on V1 (200 to 249)"},
      {"at the clip's end",
       linked(),
       {.clip = "p", .at = 250},
       "at 250 is outside src s1 on V1 (200 to 249)"},
      {"before the source",
       linked(),
       {.clip = "p", .in = 5, .at = 210},
       "src s1 on V1 can't land there: it would need its source from frame -5 for 50 frames"},
      {"past the source's end",
       linked(),
       {.clip = "p", .in = 990, .at = 210},
       "src s1 on V1 can't land there: it would need its source from frame 980 for 50 frames"},
      {"a still has no end, but no frame before 0",
       still,
       {.clip = "p", .in = 5, .at = 210},
       "src st on V1 can't land there: it would need its source from frame -5 for 50 frames"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    c.op.op = "land";
    EXPECT_EQ(refusedOn(sources(), c.t, c.op).Msg, c.msg);
  }
}

}  // namespace
}  // namespace tulvo::engine
