/*
 * Runs the track operations on small timelines and compares the resulting tracks, clips and links,
 * or the exact refusal text. Timelines are built from bare track ids or from linked clips, then
 * passed with one operation to appliedOn or refusedOn. Expected tracks start as plain ones from
 * trackOf and get just the changed fields, so a whole-track comparison also catches a setting that
 * changed by mistake.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/edit/structure_fixture_test.h"
#include "internal/engine/model/layout_test.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const Sources& sources() {
  // Built once on the first call and shared by the tests, which read it through a const reference.
  static const Sources s = tableOf({sourceOf("s1", 1000)});
  return s;
}

std::vector<std::string> trackIds(const Timeline& t) {
  std::vector<std::string> out;
  for (const Track& tr : t.tracks) out.push_back(tr.id);
  return out;
}

Timeline tracksOf(const std::vector<std::string>& ids) {
  std::vector<Track> tracks;
  for (const std::string& id : ids) tracks.push_back(trackOf(id));
  return timelineOf(tracks);
}

// A new track goes after the last one of its kind, and its number fills the lowest gap: V1, V3, A1
// gains V2 behind V3, not between them. A number held in the mint counts as used even when no
// track bears it, so a reserved V3 leads to V4.
TEST(TrackAdd, TakesTheLowestFreeNumberInItsPlace) {
  struct Case {
    std::vector<std::string> before;
    const char* kind;
    std::vector<std::string> reserved;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {{"V1", "V2", "A1"}, "video", {}, {"V1", "V2", "V3", "A1"}},
      {{"V1", "V3", "A1"}, "video", {}, {"V1", "V3", "V2", "A1"}},
      {{"V1", "V2", "A1"}, "video", {"V3"}, {"V1", "V2", "V4", "A1"}},
      {{"V1", "A1"}, "audio", {}, {"V1", "A1", "A2"}},
      {{"A1"}, "video", {}, {"V1", "A1"}},
      {{"V1"}, "audio", {}, {"V1", "A1"}},
  };
  for (const Case& c : cases) {
    Timeline t = tracksOf(c.before);
    if (!c.reserved.empty()) {
      t.mint = std::make_shared<Mint>();
      t.mint->taken.insert(c.reserved.begin(), c.reserved.end());
    }
    const Timeline out = appliedOn(sources(), t, {.op = "track_add", .kind = c.kind});
    EXPECT_THAT(trackIds(out), ElementsAreArray(c.after));
    for (const Track& tr : out.tracks) {
      // Tracks that were there before are skipped, which leaves the new one to compare.
      if (std::find(c.before.begin(), c.before.end(), tr.id) != c.before.end()) continue;
      Track want = trackOf(tr.id);
      EXPECT_EQ(tr, want) << "a new track is plain, named by its id";
      // This looks in the mint of the input timeline, so the new id must be recorded in the set
      // that timeline shares, not just in the result.
      if (t.mint) {
        EXPECT_TRUE(t.mint->taken.contains(tr.id)) << "the proposal holds it";
      }
    }
  }
}

// Kinds are matched exactly: a capital letter or an empty string is refused.
TEST(TrackAdd, RefusesAnotherKind) {
  for (const char* kind : {"", "Video", "subtitle"})
    EXPECT_EQ(refusedOn(sources(), tracksOf({"V1"}), {.op = "track_add", .kind = kind}).Msg,
              "kind is video or audio");
}

Clip linkedOn(std::string id, std::string track, int64_t at, std::string link) {
  Clip c = clipOn(std::move(id), std::move(track), at, 50);
  c.link = std::move(link);
  return c;
}

TEST(TrackRemove, TakesItsClipsAndTheirLinks) {
  // p (V2) is linked to s1 and s2 on A1 and A2; q (V1) to r (A1).
  Timeline t = timelineOf(
      {trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2")},
      {linkedOn("q", "V1", 0, "l2"), linkedOn("p", "V2", 0, "l1"), linkedOn("r", "A1", 0, "l2"),
       linkedOn("s1", "A1", 60, "l1"), linkedOn("s2", "A2", 60, "l1")});
  // Link l1 loses its member on V2, so s1 and s2 are cleared although both survive and still had
  // each other. Link l2 has no clip on V2 and stays whole.
  const Timeline out = appliedOn(sources(), t, {.op = "track_remove", .track = "V2"});
  EXPECT_THAT(trackIds(out), ElementsAre("V1", "A1", "A2"));
  EXPECT_THAT(idsOf(out), ElementsAre("q", "r", "s1", "s2"));
  for (const Clip& c : out.clips)
    EXPECT_EQ(c.link, c.id.starts_with("s") ? "" : "l2") << c.id << ": partners left unlinked";
}

TEST(TrackRemove, Refusals) {
  struct Case {
    Timeline t;
    const char* track;
    const char* msg;
  };
  Timeline locked = tracksOf({"V1", "A1"});
  locked.tracks[1].lock = true;
  // The last case has an unlocked track, so the refusal comes from the count alone.
  const Case cases[] = {
      {tracksOf({"V1", "A1"}), "V9", "no track V9"},
      {locked, "A1", "A1 is locked"},
      {tracksOf({"V1"}), "V1", "a timeline keeps one track at least"},
  };
  for (const Case& c : cases) {
    const EditError e = refusedOn(sources(), c.t, {.op = "track_remove", .track = c.track});
    EXPECT_EQ(e.Msg, c.msg);
    EXPECT_EQ(e.Hint, "");
  }
}

TEST(TrackSet, ChangesOnlyTheGivenSettings) {
  Timeline t = tracksOf({"V1", "A1"});
  t.tracks[1].lock = true;
  t.tracks[1].gain = -3;
  // The track starts locked, and the same operation unlocks it and changes other settings. The
  // gain of -3 is not named and must survive.
  const Timeline out = appliedOn(
      sources(), t,
      {.op = "track_set", .track = "A1", .lock = false, .mute = true, .pan = -1, .solo = true});
  Track want = trackOf("A1");
  want.gain = -3;
  want.mute = true;
  want.pan = -1;
  want.solo = true;
  EXPECT_EQ(out.tracks[1], want) << "a locked track can be unlocked";

  // Applied to the previous result, so the pan of -1 shows that earlier settings last. A gain of
  // 12 is the upper limit itself and is accepted.
  const Timeline level =
      appliedOn(sources(), out, {.op = "track_set", .track = "A1", .gain = 12, .off = true});
  EXPECT_EQ(level.tracks[1].gain, 12);
  EXPECT_TRUE(level.tracks[1].off);
  EXPECT_EQ(level.tracks[1].pan, -1);

  const std::vector<AudioFX> chain{{.kind = "eq", .freq = 100}};
  const Timeline fx = appliedOn(sources(), level, {.op = "track_set", .track = "A1", .afx = chain});
  EXPECT_EQ(fx.tracks[1].fx, chain) << "a checked list becomes the track's fx";
}

TEST(TrackSet, Refusals) {
  struct Case {
    Op op;
    const char* msg;
  };
  const Case cases[] = {
      {{.track = "A9"}, "no track A9"},
      {{.track = "A1", .pan = 1.01}, "pan is -1 to 1"},
      {{.track = "A1", .pan = -1.5}, "pan is -1 to 1"},
      {{.track = "V1", .gain = -6}, "V1 is not a sound track"},
      {{.track = "A1", .gain = -60.5}, "a track's level is -60 to +12 dB"},
      {{.track = "A1", .gain = 12.1}, "a track's level is -60 to +12 dB"},
      {{.track = "A1", .afx = std::vector<AudioFX>{{.kind = "eq", .freq = 5}}},
       "eq needs freq, 10 to 22000 Hz"},
      // pan is tested before gain.
      {{.track = "V1", .gain = -6, .pan = 2}, "pan is -1 to 1"},
  };
  // Taken by copy, because the operation's name is filled in here for all the cases.
  for (Case c : cases) {
    c.op.op = "track_set";
    EXPECT_EQ(refusedOn(sources(), tracksOf({"V1", "A1"}), c.op).Msg, c.msg);
  }
}

TEST(TrackRestore, TakesAllButIdAndKind) {
  Timeline t = tracksOf({"V1", "A1"});
  t.tracks[1].lock = true;
  // The saved record differs in id and kind on purpose, so a restore that copied them would fail
  // the comparison. It is also unlocked, so restoring it over the locked A1 takes the lock off.
  Track whole = trackOf("V7");
  whole.kind = "video";
  whole.name = "Dialogue";
  whole.gain = -6;
  whole.mute = true;
  whole.fx.push_back(AudioFX{.kind = "eq", .freq = 100});
  const Timeline out =
      appliedOn(sources(), t, {.op = "track_restore", .track = "A1", .whole_track = whole});
  Track want = whole;
  want.id = "A1";
  want.kind = "audio";
  EXPECT_EQ(out.tracks[1], want) << "locks are not looked at";
}

TEST(TrackRestore, NamesATrackAndWholeTrack) {
  // The first operation lacks the saved track and the second names a track that does not exist;
  // both get the same message.
  for (Op op : {Op{.track = "A1"}, Op{.track = "A9", .whole_track = trackOf("A9")}}) {
    op.op = "track_restore";
    EXPECT_EQ(refusedOn(sources(), tracksOf({"V1", "A1"}), op).Msg,
              "track_restore names a track and whole_track");
  }
}

}  // namespace
}  // namespace tulvo::engine
