/*
 * Holds the findings that Checked carries from edit to edit against a fresh run of Check on the
 * same timeline. Both tests take one Checked through a chain of edits: copy the current record,
 * change the copy, ask to() for the delta, compare it, take it, then read the list. Since state is
 * carried on, a wrong clip index or play order left by one edit can still show up several edits
 * later. One test walks a fixed table of named edits, the other makes seeded random ones on a
 * longer timeline.
 */
#include "internal/engine/checks/checked.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/checks/checks.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using Record = Checked::Record;

// The face spans 0.8 to 1.0 across, so it ends right at the picture's edge and shows whole until a
// clip is shifted. Where the picture fills the frame's width, h's shift of 0.1 puts it at 0.9 to
// 1.1: half of it shows, under the 0.7 that faceCheck wants.
Source faces() {
  Source s = sourceOf("face", 1000);
  Shot shot{.from = 0, .to = 1000, .text = "a face"};
  shot.faces.push_back({.x = 0.8, .y = 0.4, .w = 0.2, .h = 0.2});
  s.shots.push_back(shot);
  return s;
}

const Sources& sources() {
  static const Sources s = [] {
    // Clip f plays this source from frame 100 for 100 frames, so with equal rates the cut at 130
    // falls 30 frames inside it.
    Source cut = sourceOf("cut", 1000);
    cut.index.cuts = {130};
    return tableOf({sourceOf("s1", 1000), sourceOf("s2", 100), sourceOf("snd", 500, false, true),
                    faces(), cut});
  }();
  return s;
}

Clip linked(Clip c, std::string link) {
  c.link = std::move(link);
  return c;
}

Clip dissolving(Clip c, int64_t frames) {
  c.dissolve = frames;
  return c;
}

Clip moved(Clip c, double x) {
  c.layer.emplace().opacity = 1;
  c.layer->scale = 1;
  c.layer->x = x;
  return c;
}

// A cut with something for every pass to find: gaps, an overlap, a flash,
// clips past their media, a shot change, linked clips out of sync, frames
// shown twice, a dissolve short of handles and a face at the frame's edge.
Timeline cut() {
  return timelineOf(
      {trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2")},
      {
          clipOn("a", "V1", 0, 100, 0),
          clipOn("b", "V1", 120, 100, 0),         // a gap, and a's frames again
          clipOn("q", "V1", 150, 10, 600, "s2"),  // c's neighbour, not what it dissolves from
          dissolving(clipOn("c", "V1", 220, 50, 400), 30),
          clipOn("d", "V1", 270, 2, 500),                  // a flash
          linked(clipOn("e", "V1", 300, 100, 950), "L1"),  // past its media
          clipOn("f", "V2", 0, 100, 100, "cut"),
          clipOn("g", "V2", 90, 50, 0, "s2"),  // overlaps f
          moved(clipOn("h", "V2", 200, 50, 0, "face"), 0.1),
          linked(clipOn("i", "A1", 300, 100, 948, "s1"), "L1"),
          linked(clipOn("j", "A1", 410, 100, 0, "snd"), "L2"),
          linked(clipOn("k", "A2", 415, 100, 0, "snd"), "L2"),
          clipOn("m", "A2", 0, 40, 0, "snd"),
      });
}

using Edit = std::function<void(Timeline&, Sources&)>;

// Gives the first clip with this id. An unknown id fails the test but returns 0, so the edit goes
// on with the first clip instead of a bad index.
int at(const Timeline& t, const std::string& id) {
  for (size_t i = 0; i < t.clips.size(); ++i)
    if (t.clips[i].id == id) return static_cast<int>(i);
  ADD_FAILURE() << "no clip " << id;
  return 0;
}

// The id is looked up when the edit runs, not when the table is built, because earlier edits shift
// the indices. Both arguments are captured by value since they must outlive this call.
Edit change(std::string id, std::function<void(Clip&)> f) {
  return [id, f](Timeline& t, Sources&) { f(t.clips.edit(at(t, id))); };
}

// Each edit goes on from the one before, as a session's edits do.
TEST(Checked, EachEditFindsWhatAWholeRunFinds) {
  // The order of the cases matters: n has to come in before a later case moves it, and d trades
  // places before it is erased.
  struct Case {
    std::string name;
    Edit edit;
  } cases[] = {
      {"nothing changes", [](Timeline&, Sources&) {}},
      {"the clip a dissolve comes from ends elsewhere", change("b", [](Clip& c) { c.len = 95; })},
      {"and ends there again", change("b", [](Clip& c) { c.len = 100; })},
      // b is the same clip, but where it saw its frames first is not.
      {"the first play of frames shown twice moves", change("a", [](Clip& c) { c.at = 5; })},
      {"and back", change("a", [](Clip& c) { c.at = 0; })},
      {"a clip closes its gap", change("b", [](Clip& c) { c.at = 100; })},
      {"a clip becomes a flash", change("g", [](Clip& c) { c.len = 1; })},
      {"a clip moves past others on its track",
       [](Timeline& t, Sources&) {
         // A copy is taken before the erase, as the clip is put back further down the list. Both
         // its index and its place on the track change, so neighbours at the old and the new spot
         // are affected.
         Clip c = t.clips[at(t, "b")];
         t.clips.erase(at(t, "b"));
         c.at = 640;
         t.clips.insert(at(t, "g"), c);
       }},
      {"and back",
       [](Timeline& t, Sources&) {
         Clip c = t.clips[at(t, "b")];
         t.clips.erase(at(t, "b"));
         c.at = 100;
         // Index 1 is right after a, where b stood at the start.
         t.clips.insert(1, c);
       }},
      {"two clips trade places in the list",
       [](Timeline& t, Sources&) {
         std::vector<size_t> order(t.clips.size());
         for (size_t i = 0; i < order.size(); ++i) order[i] = i;
         // Only list positions change here, no clip's content. A swap is its own inverse, so it
         // makes no difference whether arrange reads the order as old to new or new to old.
         std::swap(order[static_cast<size_t>(at(t, "q"))], order[static_cast<size_t>(at(t, "d"))]);
         t.clips.arrange(order);
       }},
      {"a clip's source goes missing", change("f", [](Clip& c) { c.src = "gone"; })},
      {"a clip comes in mid-list",
       [](Timeline& t, Sources&) { t.clips.insert(2, clipOn("n", "V1", 560, 60, 0)); }},
      {"a clip goes", [](Timeline& t, Sources&) { t.clips.erase(at(t, "d")); }},
      {"a clip moves to another track", change("b", [](Clip& c) { c.track = "V2"; })},
      {"a linked clip drifts", change("i", [](Clip& c) { c.at = 305; })},
      {"the first clip of a link goes", [](Timeline& t, Sources&) { t.clips.erase(at(t, "j")); }},
      {"frames shown twice",
       [](Timeline& t, Sources&) { t.clips.push_back(clipOn("p", "V2", 700, 100, 0)); }},
      {"the first play of the frames goes",
       [](Timeline& t, Sources&) { t.clips.erase(at(t, "a")); }},
      {"the clip before a dissolve changes", change("n", [](Clip& c) { c.at = 170; })},
      // Both findings fall on frame 630, the earlier clip's first although
      // it is later in the list.
      {"two clips come in out of order",
       [](Timeline& t, Sources&) {
         t.clips.insert(0, clipOn("y", "V1", 630, 50, 0, "s2"));
         // With the shot change at 130 and x starting at source frame 100, the finding lands on
         // 600 + 30 = 630, which is also y's first frame.
         t.clips.push_back(clipOn("x", "V1", 600, 100, 100, "cut"));
       }},
      {"a face moves into the frame", change("h", [](Clip& c) { c.layer->x = 0; })},
      {"a face moves out again", change("h", [](Clip& c) { c.layer->x = 0.1; })},
      {"two clips far apart change",
       [](Timeline& t, Sources&) {
         // The first and last entries are the y and x just added, so the two changes sit at
         // opposite ends of the list.
         t.clips.edit(0).len = 2;
         t.clips.edit(t.clips.size() - 1).at = 900;
       }},
      {"a shot change comes inside", change("f", [](Clip& c) { c.src = "cut"; })},
      {"the sources change",
       [](Timeline&, Sources& s) {
         // This table drops s2, snd and cut and makes s1 longer. It stays in use for the cases
         // that follow, as the loop carries the table along with the record.
         s = tableOf({sourceOf("s1", 10000), faces()});
       }},
      {"the rate changes", [](Timeline& t, Sources&) { t.fps = 50; }},
      {"a track is turned off", [](Timeline& t, Sources&) { t.tracks[1].off = true; }},
      {"every clip goes", [](Timeline& t, Sources&) { t.clips = {}; }},
      {"clips come back", [](Timeline& t, Sources&) { t.clips = cut().clips; }},
      {"two tracks share an id", [](Timeline& t, Sources&) { t.tracks[3].id = "A1"; }},
      {"and part again", [](Timeline& t, Sources&) { t.tracks[3].id = "A2"; }},
  };

  Sources table = sources();
  Record now = std::make_shared<Timeline>(cut());
  Checked checked(table, now);
  ASSERT_EQ(checked.list(), Check(table, *now));
  // Guards against a fixture that finds next to nothing, for which equal lists would prove little.
  ASSERT_GT(checked.list().size(), 8u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Records are shared and const, so the edit works on a copy and the one Checked holds stays as
    // it was.
    Timeline next = *now;
    Sources nextTable = table;
    c.edit(next, nextTable);
    Record after = std::make_shared<Timeline>(std::move(next));

    // The expected change comes from two whole runs, each with its own table, since an edit may
    // replace the sources too.
    const std::string want =
        jsonform::toJSON(compare(Check(table, *now), Check(nextTable, *after)));
    // Asked only, then taken: both tell the same.
    EXPECT_EQ(jsonform::toJSON(checked.compare(checked.to(nextTable, after))), want);
    // Asking for a delta must leave the kept findings alone; only take moves them on.
    EXPECT_EQ(checked.list(), Check(table, *now));
    Checked::Delta d = checked.to(nextTable, after);
    EXPECT_EQ(jsonform::toJSON(checked.compare(d)), want);
    checked.take(std::move(d));
    // Compares pointers: after take, Checked must hold this very record, not an equal copy.
    EXPECT_EQ(checked.of(), after);
    EXPECT_EQ(checked.list(), Check(nextTable, *after));
    now = after;
    table = nextTable;
  }
}

// Long runs of one source's plays, most showing frames of their own and some
// shown again, edited at random: each edit ends with what a whole run finds.
TEST(Checked, RandomEditsOfLongPlaysFindWhatAWholeRunFinds) {
  // The fixed seed makes a failing round come up again on the next run with the same build.
  std::mt19937 rng(7);
  // Both ends are included, which is why index picks stop at size minus one.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Clip> clips;
  for (int i = 0; i < 120; ++i) {
    // Every tenth play shows frames an earlier one did.
    const int64_t in = i % 10 == 9 ? pick(0, 8) * 40 : (i * 40) % 4800;
    // Clips last 30 frames and start 30 apart, so none overlap in time even across the two tracks.
    // Their source starts step by 40: clip 5 plays 200 to 230 and clip 6 plays 240 to 270, sharing
    // nothing. Every tenth clip instead starts where one of the first nine did, and repeats it if
    // both use the same source.
    clips.push_back(
        clipOn("c" + std::to_string(i), i % 3 ? "V1" : "V2", i * 30, 30, in, i % 7 ? "s1" : "s2"));
  }
  const Sources table = tableOf({sourceOf("s1", 5000), sourceOf("s2", 5000)});
  Record now = std::make_shared<Timeline>(timelineOf({trackOf("V1"), trackOf("V2")}, clips));
  Checked checked(table, now);
  int made = 0;
  for (int round = 0; round < 300; ++round) {
    Timeline next = *now;
    // The list never shrinks below 60 clips, so there is always one to pick.
    const size_t i = static_cast<size_t>(pick(0, static_cast<int>(next.clips.size()) - 1));
    const int kind = pick(0, 7);
    SCOPED_TRACE("round " + std::to_string(round) + ", edit " + std::to_string(kind));
    switch (kind) {
      case 0:
      case 1:
        next.clips.edit(i).at += pick(-3, 3);
        break;
      case 2:
        // The shift of up to 10 frames off the grid of 40 makes plays share only part of their
        // frames: one starting at 210 shares 20 with one playing 200 to 230.
        next.clips.edit(i).in = pick(0, 124) * 40 + pick(-10, 10);
        break;
      case 3:
        next.clips.edit(i).len = pick(5, 80);
        break;
      case 4:
        // Takes the clip out of one source's plays and puts it among the other's, so both orders
        // change.
        next.clips.edit(i).src = next.clips[i].src == "s1" ? "s2" : "s1";
        break;
      case 5:
        // The counter keeps new ids apart from each other, and the prefix keeps them apart from
        // the first clips' ids.
        next.clips.insert(
            i, clipOn("n" + std::to_string(made++), "V1", pick(0, 3600), 30, pick(0, 124) * 40));
        break;
      case 6:
        // At 60 clips or fewer the round changes nothing, which must compare as no change.
        if (next.clips.size() > 60) next.clips.erase(i);
        break;
      default:
        next.clips.edit(i).at = pick(0, 3600);
    }
    Record after = std::make_shared<Timeline>(std::move(next));
    Checked::Delta d = checked.to(table, after);
    // Stops at the first mismatch, as later rounds build on the same state and would only repeat
    // the failure.
    ASSERT_EQ(jsonform::toJSON(checked.compare(d)),
              jsonform::toJSON(compare(Check(table, *now), Check(table, *after))));
    checked.take(std::move(d));
    ASSERT_EQ(checked.list(), Check(table, *after));
    now = after;
  }
  // The runs kept finding frames shown again.
  EXPECT_THAT(checked.list(), ::testing::Contains(::testing::Field(&Finding::check, "repeat")));
}

}  // namespace
}  // namespace tulvo::engine
