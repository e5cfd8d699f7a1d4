/*
 * Tests the comparisons of cuts, clips and grades, and the change summary that effects() gives for
 * two timelines. Small helpers build clips and cuts with known positions, so the expected numbers
 * can be worked out by hand. The last test runs real edits through Apply and holds effects()
 * against a plain reference that compares all clips of both timelines, once in each direction.
 */
#include "internal/engine/session/same.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"

namespace tulvo::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each clip is 10 long, so one placed at 40 ends at 50; the durations expected below rest on this.
Clip clipOf(std::string id, int64_t at, std::string track = "V1") {
  Clip c;
  c.id = std::move(id);
  c.track = std::move(track);
  c.src = "s1";
  c.at = at;
  c.len = 10;
  return c;
}

// The clips stay in the order given, as nothing here sorts them.
Timeline cutOf(std::vector<Clip> clips) {
  Timeline t;
  t.id = "tl1";
  t.tracks = {Track{.id = "V1", .kind = "video", .name = "V1"}};
  t.clips = jsonform::SharedList<Clip>(std::move(clips));
  return t;
}

TEST(Same, Cuts) {
  Timeline a = cutOf({clipOf("c1", 0), clipOf("c2", 10)});
  Timeline b = a;
  b.next = 9;
  b.updated = "2025-03-01T09:30:00Z";
  EXPECT_TRUE(sameCut(a, b)) << "the id counter and the change time are no part of the cut";
  // The two clips trade places in the list but keep their positions in time, so list order is the
  // one difference.
  b.clips = {a.clips[1], a.clips[0]};
  EXPECT_FALSE(sameCut(a, b)) << "clip order is";
  // Starts again from a, so that the name alone differs.
  b = a;
  b.name = "Other";
  EXPECT_FALSE(sameCut(a, b));
}

TEST(Same, ClipsAndGrades) {
  struct Case {
    std::string what;
    std::function<void(Clip&)> change;
    bool same;
  };
  // Each change runs on a fresh copy of the base clip, so the rows don't affect one another. Two
  // rows pin down absence: held_from set to 0 is not the same as unset, and a default grade is not
  // the same as no grade. Emptying an fx list that is already empty changes nothing.
  const std::vector<Case> cases = {
      {"nothing", [](Clip&) {}, true},
      {"at", [](Clip& c) { c.at = 5; }, false},
      {"gain", [](Clip& c) { c.gain = 0.5; }, false},
      {"fx empty", [](Clip& c) { c.fx = {}; }, true},
      {"fx", [](Clip& c) { c.fx = {Effect{.kind = "blur", .amount = 1}}; }, false},
      {"held_from 0", [](Clip& c) { c.held_from = 0; }, false},
      {"grade", [](Clip& c) { c.grade = Grade{}; }, false},
      {"title", [](Clip& c) { c.title = Title{.text = "x"}; }, false},
  };
  const Clip base = clipOf("c1", 0);
  for (const Case& k : cases) {
    Clip c = base;
    k.change(c);
    EXPECT_EQ(sameClip(base, c), k.same) << k.what;
    // In the grade row this puts the null pointer on the other side of sameGrade.
    EXPECT_EQ(sameClip(c, base), k.same) << k.what << ", turned round";
  }

  Grade g;
  EXPECT_TRUE(sameGrade(nullptr, nullptr));
  EXPECT_FALSE(sameGrade(&g, nullptr));
  // A separate object with equal values, so a match can't come from the address.
  Grade h = g;
  EXPECT_TRUE(sameGrade(&g, &h));
  h.exposure = 0.25;
  EXPECT_FALSE(sameGrade(&g, &h));
}

TEST(Same, EffectsOfAnEdit) {
  // The clips cover 0 to 10, 10 to 20 and 40 to 50, so the cut is 50 long.
  Timeline before = cutOf({clipOf("c1", 0), clipOf("c2", 10), clipOf("c3", 40)});
  Timeline after = before;
  // The edits by index come before the erase, which shifts c2 and c3 down by one.
  after.clips.edit(1).at = 20;              // moved
  after.clips.edit(2).gain = 0.5;           // changed
  after.clips.erase(0);                     // c1 removed
  after.clips.push_back(clipOf("c4", 60));  // added
  after.markers.push_back(Marker{.id = "m1"});
  Effects e = effects(before, after);
  EXPECT_THAT(e.added, ElementsAre("c4"));
  EXPECT_THAT(e.removed, ElementsAre("c1"));
  EXPECT_THAT(e.moved, ElementsAre("c2"));
  EXPECT_THAT(e.changed, ElementsAre("c3"));
  // c4 ends at 70 and the old cut ended at 50.
  EXPECT_EQ(e.duration, 20);
  // The earliest touched place is where the removed c1 stood.
  EXPECT_EQ(e.from, 0);
  EXPECT_EQ(e.markers, 1);
  EXPECT_FALSE(e.tracks_changed);

  Timeline later = before;
  // c3 goes from 40 to 45, and the earlier of the two places is the one reported as from.
  later.clips.edit(2).at = 45;
  // The number of tracks stays the same, so the flag has to come from comparing the tracks
  // themselves.
  later.tracks[0].mute = true;
  e = effects(before, later);
  EXPECT_EQ(e.from, 40);
  EXPECT_TRUE(e.tracks_changed);
  e = effects(before, before);
  EXPECT_THAT(e.moved, IsEmpty());
  EXPECT_EQ(e.from, 0) << "nothing touched";
}

// The change summary as it was made before revisions shared clips: every
// clip of both timelines looked up by id.
Effects effectsOfEveryClip(const Timeline& before, const Timeline& after) {
  Effects e;
  // Negative when the later timeline is shorter.
  e.duration = Length(after) - Length(before);
  // Kept optional because 0 is a real position: starting from a plain 0, no later touch could ever
  // be lower and from would stay 0.
  std::optional<int64_t> from;
  auto touch = [&](int64_t at) {
    if (!from || at < *from) from = at;
  };
  // The keys view the ids and the values point at the clips inside before and after, so the maps
  // are good only while both timelines stay unchanged. If an id occurs twice, try_emplace keeps
  // the first clip.
  std::unordered_map<std::string_view, const Clip*> was, is;
  for (const Clip& c : before.clips) was.try_emplace(c.id, &c);
  for (const Clip& c : after.clips) is.try_emplace(c.id, &c);
  // Added, moved and changed ids come out in the order of the later timeline, removed ones in the
  // order of the earlier.
  for (const Clip& c : after.clips) {
    auto it = was.find(c.id);
    if (it == was.end()) {
      e.added.push_back(c.id);
      touch(c.at);
      continue;
    }
    const Clip& old = *it->second;
    if (sameClip(old, c)) continue;
    // Gives the old clip the new position and compares again. A clip that went from 10 to 20 then
    // matches and counts as moved; if its gain changed as well, it still differs and counts as
    // changed. A new track also makes it changed.
    Clip placed = old;
    placed.at = c.at;
    (sameClip(placed, c) ? e.moved : e.changed).push_back(c.id);
    // Both the place left and the place taken are touched: a move from 140 to 400 counts from 140.
    touch(std::min(old.at, c.at));
  }
  for (const Clip& c : before.clips)
    if (!is.contains(c.id)) {
      e.removed.push_back(c.id);
      touch(c.at);
    }
  e.from = from.value_or(0);
  e.markers =
      static_cast<int64_t>(after.markers.size()) - static_cast<int64_t>(before.markers.size());
  // Sizes are settled first, so the loop below indexes both lists within range; it ends at the
  // first track that differs.
  e.tracks_changed = before.tracks.size() != after.tracks.size();
  for (size_t i = 0; !e.tracks_changed && i < before.tracks.size(); ++i)
    e.tracks_changed = !(before.tracks[i] == after.tracks[i]);
  return e;
}

TEST(Same, EffectsLookOnlyAtUnsharedClipsAndAnswerAsAFullComparison) {
  // Two tracks of linked picture and sound, so edits reach partners too.
  Timeline t;
  t.id = "tl1";
  t.fps = 25;
  t.tracks = {Track{.id = "V1", .kind = "video", .name = "V1"},
              Track{.id = "A1", .kind = "audio", .name = "A1"}};
  // Eight pairs start at 0, 20 and so on up to 140, with a gap of 10 after each. The even pairs
  // are linked, the odd ones not.
  for (int i = 0; i < 8; ++i) {
    Clip v = clipOf("v" + std::to_string(i), 20 * i);
    Clip a = clipOf("a" + std::to_string(i), 20 * i, "A1");
    if (i % 2 == 0) v.link = a.link = "l" + std::to_string(i);
    t.clips.push_back(v);
    t.clips.push_back(a);
  }
  t.next = 100;
  normalize(t);
  Source s;
  s.id = "s1";
  s.frames = 1000;
  s.fps = 25;
  s.media.push_back(Media{.key = "v1", .kind = "video"});
  const Sources sources(Sources::Map{{"s1", s}});

  struct Case {
    const char* name;
    std::vector<Op> ops;
  };
  // Positions are picked against that layout: 45 falls inside v2 at 40 to 50, an insert of 5 at 52
  // fits the gap before 60, and a split at 25 cuts the pair at 20 to 30. The last row moves v3 to
  // 60, where it already stands.
  const std::vector<Case> cases{
      {"move last", {{.op = "move", .clip = "v7", .at = 400}}},
      {"move first onto another", {{.op = "move", .clip = "v0", .at = 45}}},
      {"move linked to the end", {{.op = "move", .clip = "v2", .at = 300}}},
      {"move to the other track", {{.op = "move", .clip = "a3", .at = 60, .track = "A1"}}},
      {"add", {{.op = "insert", .src = "s1", .in = 0, .len = 10, .at = 500, .v = "V1"}}},
      {"add in the middle",
       {{.op = "insert", .src = "s1", .in = 0, .len = 5, .at = 52, .v = "V1"}}},
      {"delete", {{.op = "delete", .clip = "v5"}}},
      {"delete linked with ripple", {{.op = "delete", .clip = "v4", .ripple = true}}},
      {"trim", {{.op = "trim", .clip = "v6", .edge = "tail", .delta = -4}}},
      {"split", {{.op = "split", .at = 25}}},
      {"link", {{.op = "link", .clips = {"v1", "a1"}}}},
      {"unlink", {{.op = "unlink", .clips = {"v0"}}}},
      {"set gain", {{.op = "set", .clip = "a7", .gain = 0.5}}},
      {"several",
       {{.op = "move", .clip = "v7", .at = 400},
        {.op = "delete", .clip = "v1"},
        {.op = "set", .clip = "v3", .gain = 0.25}}},
      {"nothing changed", {{.op = "move", .clip = "v3", .at = 60}}},
  };
  for (const Case& c : cases) {
    Applied got = Apply(sources, t, c.ops);
    ASSERT_TRUE(got) << c.name << ": " << got.error().Msg;
    EXPECT_EQ(effects(t, got.timeline()), effectsOfEveryClip(t, got.timeline())) << c.name;
    // With the arguments swapped, added clips become removed ones and the length change turns its
    // sign.
    EXPECT_EQ(effects(got.timeline(), t), effectsOfEveryClip(got.timeline(), t))
        << c.name << ", undone";
  }
  // Records that share nothing, as one read from a file.
  Timeline read = t;
  // Calling edit on a clip without altering it gives that clip a record of its own, so equal clips
  // can no longer be told by being shared.
  for (size_t i = 0; i < read.clips.size(); ++i) read.clips.edit(i);
  // One clip shifts by one frame and is the only real difference among the unshared records.
  read.clips.edit(3).at += 1;
  EXPECT_EQ(effects(t, read), effectsOfEveryClip(t, read));
}

}  // namespace
}  // namespace tulvo::engine
