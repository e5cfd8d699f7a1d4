// The commands that move clip edges: trim, roll, slip and slide.
#include "internal/engine/edit/trim.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/edit/ripple.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// -d that stays defined for the lowest int64.
int64_t minus(int64_t d) {
  // The lowest int64 has no positive counterpart, so plain negation would overflow. The highest
  // value stands in, one short of the true result, which still exceeds the lengths and handles it
  // is compared with.
  return d == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -d;
}

// The head moves by d: the clip starts d later and is d shorter.
void cutHead(Clip& c, int64_t d) {
  // The place on the timeline is left to the caller: a plain trim, a roll and a slide also move
  // at, while a ripple trim keeps it.
  moveHead(c, d);
  c.len = plus(c.len, minus(d));
}

// Length, handle and neighbour are tested in that order, before this clip is changed, and the
// order decides which message a doubly bad trim gets.
errs::Status trimHead(Ctx& x, Clip& c, Ripple& ripple) {
  const int64_t d = x.op.delta;
  const std::string name = ClipName(x.sources, c);
  // At least one frame must remain: a 100-frame clip can lose 99, not 100.
  if (d >= c.len) return fail("a trim of {} would leave nothing of {}", d, name);
  const Room r = room(x.sources, c);
  if (r.head < minus(d)) return fail("{} has only {} frames before its in point", name, r.head);
  if (x.op.ripple) {
    // The old end is read before cutHead shortens the clip, since ripple needs the place where the
    // followers began. For [200,240) and d = -20 the clip becomes 60 long and what starts at 240
    // moves 20 later.
    const int64_t end = End(c);
    cutHead(c, d);
    ripple.shift(x.t, c.track, end, minus(d));
    return {};
  }
  // A head moving later stays inside the clip's own old span, so only an earlier start can meet
  // something.
  if (d < 0) {
    const int64_t start = plus(c.at, d);
    // prevEnd reads 0 when nothing lies before; then frame 0 is the bound.
    const int64_t before = prevEnd(x.t, c);
    if (before > 0 && start < before)
      return fail("{} would run over the clip before it (use roll)", name);
    if (start < 0) return fail("{} would start before the timeline", name);
  }
  c.at = plus(c.at, d);
  cutHead(c, d);
  return {};
}

// Mirror of trimHead, except that at stays put and followers shift by d itself, not by its
// negation.
errs::Status trimTail(Ctx& x, Clip& c, Ripple& ripple) {
  const int64_t d = x.op.delta;
  const std::string name = ClipName(x.sources, c);
  if (minus(d) >= c.len) return fail("a trim of {} would leave nothing of {}", d, name);
  const Room r = room(x.sources, c);
  if (r.tail < d) return fail("{} has only {} frames after its out point", name, r.tail);
  if (x.op.ripple) {
    const int64_t end = End(c);
    moveTail(c, d);
    ripple.shift(x.t, c.track, end, d);
    return {};
  }
  // Just the plain trim looks at the next clip; with ripple the followers make way instead.
  if (d > 0 && plus(End(c), d) > nextAt(x.t, c))
    return fail("{} would run over the clip after it (use roll)", name);
  moveTail(c, d);
  return {};
}

}  // namespace

errs::Status cmdTrim(Ctx& x) {
  auto group = getLinked(x.t, x.op.clip);
  if (!group) return group.error();
  if (x.op.delta == 0) return {};
  const bool head = x.op.edge == "head";
  if (!head && x.op.edge != "tail") return fail("edge is head or tail");
  IdSet except, batch;
  for (const Clip* c : *group) {
    except.insert(c->id);
    batch.insert(c->track);
  }
  // One Ripple serves the whole group and knows its ids and tracks up front, so a follower linked
  // across several rippling tracks moves once and not once per trimmed clip.
  Ripple ripple(std::move(except), std::move(batch));
  for (Clip* c : *group)
    if (errs::Status s = head ? trimHead(x, *c, ripple) : trimTail(x, *c, ripple); !s) return s;
  return {};
}

errs::Status cmdRoll(Ctx& x) {
  auto got = get(x.t, x.op.clip);
  if (!got) return got.error();
  Clip* named = *got;
  Clip* next = neighbour(x.t, *named, true);
  if (!next) return fail("no clip right after {} to roll into", ClipName(x.sources, *named));

  // Partners roll only where their next clip belongs with the named one's.
  std::vector<std::pair<Clip*, Clip*>> cuts{{named, next}};
  // Two unlinked clips would compare equal by their empty links, so without this test unrelated
  // cuts could roll along.
  if (!named->link.empty() && !next->link.empty())
    for (size_t i : linkedPlaces(x.t, named->link)) {
      const Clip& o = x.t.clips[i];
      if (&o == named) continue;
      Clip* n = neighbour(x.t, o, true);
      if (n && n->link == next->link) cuts.emplace_back(&x.t.clips.edit(i), n);
    }

  const int64_t d = x.op.delta;
  for (auto [left, right] : cuts) {
    if (errs::Status s = writable(x.t, left->track); !s) return s;
    if (d > 0) {
      const int64_t tail = room(x.sources, *left).tail;
      // Two limits apply: the left clip's spare tail and the right clip's length less one. With
      // 800 spare frames and a right clip of 50, the roll stops at 49.
      if (tail < d || d >= right->len)
        return fail("can roll at most {} frames later between {} and {}",
                    std::min(right->len - 1, tail), ClipName(x.sources, *left),
                    ClipName(x.sources, *right));
    } else if (d < 0) {
      const int64_t head = room(x.sources, *right).head;
      if (head < minus(d) || minus(d) >= left->len)
        return fail("can roll at most {} frames earlier between {} and {}",
                    std::min(left->len - 1, head), ClipName(x.sources, *left),
                    ClipName(x.sources, *right));
    }
    moveTail(*left, d);
    // The right clip starts d later and loses d, so its end stays and nothing after it moves.
    right->at = plus(right->at, d);
    cutHead(*right, d);
  }
  return {};
}

errs::Status cmdSlip(Ctx& x) {
  auto group = getLinked(x.t, x.op.clip);
  if (!group) return group.error();
  const int64_t d = x.op.delta;
  for (Clip* c : *group) {
    const std::string name = ClipName(x.sources, *c);
    const Room r = room(x.sources, *c);
    if (d < minus(r.head) || d > r.tail)
      return fail("{} can slip {} to {} frames", name, minus(r.head), r.tail);
    // A held clip's in is the very frame it shows, so it moves by d unscaled and must stay within
    // 0 to frames - 1. Made clips, stills and clips whose source is not found have no such bound.
    if (c->freeze) {
      const Source* s = Made(*c) || c->src.empty() ? nullptr : x.sources.find(c->src);
      const int64_t in = plus(c->in, d);
      if (s && !s->still && (in < 0 || in > s->frames - 1))
        return fail("{} holds frame {}: it can slip {} to {} frames", name, c->in, minus(c->in),
                    s->frames - c->in - 1);
      c->in = in;
    } else {
      // A ramp's keys are not read: its base speed scales the slip.
      const double shown = static_cast<double>(d) * std::abs(Rate(*c));
      // The absolute rate makes a backwards clip slip the same way as a forward one: 3 frames at
      // speed -2 add 6 to in.
      c->in = plus(c->in, textfmt::Round(shown));
    }
  }
  return {};
}

errs::Status cmdSlide(Ctx& x) {
  auto group = getLinked(x.t, x.op.clip);
  if (!group) return group.error();
  const int64_t d = x.op.delta;
  for (Clip* c : *group) {
    const std::string name = ClipName(x.sources, *c);
    Clip* before = neighbour(x.t, *c, false);
    Clip* after = neighbour(x.t, *c, true);
    // Sliding earlier shortens the clip before and lengthens the head of the clip after, so the
    // first needs a frame to spare and the second needs handle. Sliding later swaps the roles.
    if (d < 0) {
      if (!before) {
        const int64_t start = plus(c->at, d);
        if (start < prevEnd(x.t, *c) || start < 0)
          return fail("{} has no room to slide {}", name, d);
      } else if (minus(d) >= before->len) {
        return fail("{} would swallow {}", name, ClipName(x.sources, *before));
      }
      if (after) {
        const int64_t head = room(x.sources, *after).head;
        if (head < minus(d))
          return fail("{} has only {} frames before its in point", ClipName(x.sources, *after),
                      head);
      }
    } else {
      if (!after) {
        if (plus(End(*c), d) > nextAt(x.t, *c)) return fail("{} has no room to slide {}", name, d);
      } else if (d >= after->len) {
        return fail("{} would swallow {}", name, ClipName(x.sources, *after));
      }
      if (before) {
        const int64_t tail = room(x.sources, *before).tail;
        if (tail < d)
          return fail("{} has only {} frames after its out point", ClipName(x.sources, *before),
                      tail);
      }
    }
    // Both neighbours keep their outer ends. With no touching neighbour on a side, the gap there
    // grows or shrinks.
    if (before) moveTail(*before, d);
    if (after) {
      after->at = plus(after->at, d);
      cutHead(*after, d);
    }
    c->at = plus(c->at, d);
  }
  return {};
}

}  // namespace tulvo::engine
