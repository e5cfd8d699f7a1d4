/*
 * Checks the marker commands by running single ops on a small timeline with two markers. A test
 * either compares the timeline that comes back or the message of the refusal. Every run starts
 * from a freshly built timeline, so no case sees the edits of another.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/engine/edit/structure_fixture_test.h"
#include "internal/engine/model/layout_test.h"

namespace tulvo::engine {
namespace {

using namespace testing;

const Sources& sources() {
  static const Sources s = tableOf({sourceOf("s1", 1000)});
  return s;
}

// Markers m1 at 10 (len 5, by "ana") and m2 at 40, a clip to keep it real.
Timeline marked() {
  Timeline t = timelineOf({trackOf("V1")}, {clipOn("c1", "V1", 0, 100)});
  Marker a = markerAt("m1", 10);
  a.len = 5;
  a.name = "one";
  a.note = "first";
  a.color = "#ff0000";
  a.by = "ana";
  Marker b = markerAt("m2", 40);
  b.name = "two";
  t.markers = {a, b};
  return t;
}

// The first case gives at -5 and len -3, and both are raised to 0, so the new marker lands ahead
// of the one at 10. The id m101 and the final next of 101 both depend on the counter the fixture
// timeline starts with.
TEST(Marker, AddsWithANewIdInPlace) {
  struct Case {
    Op op;
    std::vector<int64_t> places;
    Marker want;
  };
  Marker atZero = markerAt("m101", 0);
  atZero.name = "start";
  Marker noted = markerAt("m101", 25);
  noted.note = "only a note";
  noted.len = 12;
  noted.color = "#00ff00";
  noted.by = "bo";
  noted.agent = true;
  const Case cases[] = {
      {{.len = -3, .at = -5, .name = "start"}, {0, 10, 40}, atZero},
      {{.len = 12, .at = 25, .note = "only a note", .color = "#00ff00", .by = "bo", .agent = true},
       {10, 25, 40},
       noted},
  };
  for (Case c : cases) {
    c.op.op = "marker";
    const Timeline out = appliedOn(sources(), marked(), c.op);
    EXPECT_EQ(markerPlaces(out), c.places);
    EXPECT_EQ(out.next, 101);
    // The new marker is found by id because its index differs by case: first when placed at 0,
    // second when placed at 25.
    for (const Marker& m : out.markers) {
      if (m.id == "m101") {
        EXPECT_EQ(m, c.want);
      }
    }
  }
}

// A place and a color are given here to show that neither stands in for a name or a note.
TEST(Marker, NeedsANameOrANote) {
  EXPECT_EQ(refusedOn(sources(), marked(), {.op = "marker", .at = 5, .color = "#ffffff"}).Msg,
            "a marker needs a name or a note");
}

// Each case lists the full expected state of m1, so fields the op leaves out are checked as well
// as those it changes. Moving m1 from 10 to 50 puts it behind m2 at 40, which is why m1 is looked
// up by id below.
TEST(MarkerSet, MovesAndChangesOnlyWhatIsGiven) {
  struct Case {
    const char* what;
    Op op;
    std::vector<int64_t> places;
    int64_t at;
    const char* name;
    const char* note;
    const char* color;
    bool agent;
  };
  const Case cases[] = {
      {"at 0 reads as absent",
       {.at = 0, .name = "renamed"},
       {10, 40},
       10,
       "renamed",
       "first",
       "#ff0000",
       false},
      {"a negative at goes to 0", {.at = -1}, {0, 40}, 0, "one", "first", "#ff0000", false},
      {"a move past the next marker re-sorts",
       {.at = 50, .note = "n", .color = "#0000ff"},
       {40, 50},
       50,
       "one",
       "n",
       "#0000ff",
       false},
      {"agent given", {.agent = true}, {10, 40}, 10, "one", "first", "#ff0000", true},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    c.op.op = "marker_set";
    c.op.marker = "m1";
    // Set in every case, though marker_set reads neither: m1 must keep its len of 5 and its by of
    // "ana".
    c.op.len = 99;
    c.op.by = "someone";
    const Timeline out = appliedOn(sources(), marked(), c.op);
    EXPECT_EQ(markerPlaces(out), c.places);
    for (const Marker& m : out.markers) {
      if (m.id != "m1") continue;
      EXPECT_EQ(m.at, c.at);
      EXPECT_EQ(m.name, c.name);
      EXPECT_EQ(m.note, c.note);
      EXPECT_EQ(m.color, c.color);
      EXPECT_EQ(m.agent, c.agent);
      EXPECT_EQ(m.len, 5) << "len does not change";
      EXPECT_EQ(m.by, "ana") << "by does not change";
    }
  }
}

TEST(MarkerDelete, RemovesOneAndKeepsTheOthers) {
  Timeline t = marked();
  // A third marker puts m2 in the middle, so the test sees both neighbours survive, in order.
  t.markers.push_back(markerAt("m3", 70));
  const Timeline out = appliedOn(sources(), t, {.op = "marker_delete", .marker = "m2"});
  ASSERT_EQ(out.markers.size(), 2u);
  EXPECT_EQ(out.markers[0].id, "m1");
  EXPECT_EQ(out.markers[1].id, "m3");
}

TEST(MarkerSetAndDelete, RefuseAMissingMarker) {
  for (const char* op : {"marker_set", "marker_delete"}) {
    const EditError e = refusedOn(sources(), marked(), {.op = op, .marker = "m9", .name = "x"});
    EXPECT_EQ(e.Msg, "no marker m9") << op;
    EXPECT_EQ(e.Hint, "") << op;
  }
}

}  // namespace
}  // namespace tulvo::engine
