// Compound clips made from a range, opened up again, the sources that stand
// for timelines, and timelines that would hold themselves.
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/engine/edit/apply.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/engine/session/same.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Builds an overwrite op that lays `len` frames of `src`, read from its frame `in`, at timeline
// frame `at`. The picture goes to track `v` and the sound to track `a`; "-" for either lays
// nothing on that side, as in the V2 cut of the scene.
Op cutIn(int64_t at, int64_t len, int64_t in, std::string v, std::string a,
         std::string src = "s1") {
  Op o;
  o.op = "overwrite";
  o.src = std::move(src);
  o.at = at;
  o.len = len;
  o.in = in;
  o.v = std::move(v);
  o.a = std::move(a);
  return o;
}

// The op names no track or clip, the same form in which the engine cuts the bounds of a range, so
// the two can be compared.
Op splitAt(int64_t at) {
  Op o;
  o.op = "split";
  o.at = at;
  return o;
}

// s1 with picture and sound; Main holds, on V1 with linked sound on A1,
// a [0, 50) and b [50, 100) dissolving in from a over 10 frames, then c
// [120, 170); the locked V2 holds a clip over [30, 80).
struct Scene {
  // Declared ahead of the engine because members are destroyed in reverse order: the engine goes
  // first, while its folder is still there.
  TempDir d;
  std::unique_ptr<Engine> e;
  // A copy by value taken at the end of the setup, so later steps can't change it; refusals are
  // checked against it.
  Timeline before;

  Scene() {
    Project p = projectOf();
    // The sound has to be set before the project is opened, as the cuts below lay linked sound on
    // A1.
    p.sources[0].audio = "cache/s1.wav";
    e = openIn(d.path, p);
    EXPECT_TRUE(e->NewTimeline("Main", ""));
    applyOK(*e, "tl1",
            requestOf({cutIn(0, 50, 0, "V1", "A1"), cutIn(50, 50, 100, "V1", "A1"),
                       cutIn(120, 50, 0, "V1", "A1"), cutIn(30, 50, 0, "V2", "-")}));
    // Sent as a second request because the dissolve needs the id of a clip that the first one
    // made, and because V2 may be locked once its clip is down.
    Op dissolve;
    dissolve.op = "set";
    dissolve.clip = clipAt("V1", 50).id;
    dissolve.dissolve = 10;
    Op lock;
    lock.op = "track_set";
    lock.track = "V2";
    lock.lock = true;
    applyOK(*e, "tl1", requestOf({dissolve, lock}));
    before = *e->Get("tl1")->timeline;
  }

  // Returns a copy, so a test can hold it across later steps. The id must name a live timeline, as
  // the lookup is dereferenced unchecked.
  Timeline now(const std::string& id = "tl1") { return *e->Get(id)->timeline; }
  // Finds a clip by its exact first frame, not by a frame it covers: b is found at 50 and not at
  // 60.
  Clip clipAt(const std::string& track, int64_t at, const std::string& id = "tl1") {
    // The copy returned by `now` lives until the loop ends, since the range is bound to a data
    // member of it.
    for (const Clip& c : now(id).clips)
      if (c.track == track && c.at == at) return c;
    // The failure is recorded without stopping the test; the caller goes on with a default clip.
    ADD_FAILURE() << "no clip at " << at << " on " << track;
    return {};
  }
  // Passes an empty name, so the title falls back to "Main compound". A step that was refused
  // still comes back as a value here, so callers must check `result.status` themselves.
  Compounded compound(int64_t from, int64_t to, std::vector<std::string> tracks = {}) {
    auto got = e->Compound("tl1", from, to, tracks, "", "agent:cutter");
    EXPECT_TRUE(got) << got.error().message();
    return got ? *got : Compounded{};
  }
};

// Clip and link ids renumbered in clip order, so a cut laid down again by a
// paste compares equal to the one it came from.
Timeline renumbered(Timeline t) {
  // Old link id to new one, so that clips which shared a link still share one after the renaming.
  std::map<std::string, std::string> links;
  for (size_t i = 0; i < t.clips.size(); ++i) {
    Clip& c = t.clips.edit(i);
    c.id = "k" + std::to_string(i);
    // An empty link stays empty; renaming it would make unlinked clips look linked to each other.
    if (c.link.empty()) continue;
    // The new name is built from the map's size before the insert: the first link becomes j0, the
    // second j1. For a link already in the map that name is dropped and the earlier one is used.
    auto [it, fresh] = links.try_emplace(c.link, "j" + std::to_string(links.size()));
    c.link = it->second;
  }
  return t;
}

// Ids come in project order, so the matchers on them check the order too.
std::vector<std::string> sourceIDs(Engine& e) {
  std::vector<std::string> out;
  for (const Source& s : e.Project()->sources) out.push_back(s.id);
  return out;
}

std::vector<std::string> binIDs(Engine& e) {
  std::vector<std::string> out;
  for (const Bin& b : e.Project()->bins) out.push_back(b.id);
  return out;
}

// Makes a compound, checks the nested timeline, the parent, the source, the bin, the saved project
// and both histories, then opens the compound up and compares the result with the cut it began
// from.
TEST(Compound, RangeBecomesOneClipAndOpensUpToTheSameCut) {
  struct Case {
    const char* what;
    int64_t from, to;
    std::vector<Op> cuts;  // what the range's bounds cut on the parent
  };
  // Nothing unlocked runs over 0 or 100, so the first case needs no splits. In the second, 20
  // falls inside a [0, 50) and 90 inside b [50, 100), so both are cut there.
  const std::vector<Case> cases = {
      {"bounds on cuts", 0, 100, {}},
      {"bounds inside clips", 20, 90, {splitAt(20), splitAt(90)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scene for each case keeps the ids fixed: the nested timeline is tl2 each time.
    Scene s;
    const Clip locked = s.clipAt("V2", 30);
    Compounded made = s.compound(c.from, c.to);
    ASSERT_TRUE(made.nested);
    ASSERT_EQ(made.result.status, Outcome::ok) << made.result.error;
    EXPECT_EQ(made.nested->id, "tl2");
    EXPECT_EQ(made.nested->name, "Main compound");

    // The moved clips start at 0 in the nested timeline; the locked
    // track's clip stays on the parent only.
    const int64_t len = c.to - c.from;
    // Each clip is written as track@start+length. For 20 to 90 the paste shifts by -20, giving
    // V1@0+30 and V1@30+40, and the same pair on A1.
    std::vector<std::string> nested;
    for (const Clip& n : made.nested->clips)
      nested.push_back(n.track + "@" + std::to_string(n.at) + "+" + std::to_string(n.len));
    EXPECT_THAT(nested,
                ElementsAre("V1@0+" + std::to_string(50 - c.from),
                            "V1@" + std::to_string(50 - c.from) + "+" + std::to_string(c.to - 50),
                            "A1@0+" + std::to_string(50 - c.from),
                            "A1@" + std::to_string(50 - c.from) + "+" + std::to_string(c.to - 50)));
    // Index 1 is b, by the order just checked; its dissolve has to move with it.
    EXPECT_EQ(made.nested->clips[1].dissolve, 10);
    Timeline parent = s.now();
    const Clip compound = s.clipAt("V1", c.from);
    EXPECT_EQ(compound.src, "tl_tl2");
    EXPECT_EQ(compound.len, len);
    // The nested timeline starts at the range's first frame, so the clip that stands for it plays
    // from 0.
    EXPECT_EQ(compound.in, 0);
    EXPECT_THAT(parent.clips, Contains(Field(&Clip::id, locked.id)));
    // The sound in the range is lifted as well, and the new source has no audio yet, so A1 is left
    // empty over the whole range.
    for (const Clip& p : parent.clips)
      if (p.track == "A1") {
        EXPECT_TRUE(p.at >= c.to || End(p) <= c.from) << p.id;
      }

    const Source* src = s.e->Src().find("tl_tl2");
    ASSERT_TRUE(src);
    EXPECT_EQ(src->compound, "tl2");
    EXPECT_EQ(src->name, "Main compound");
    // The source's length is the end of the nested timeline's last clip. b runs to the end of the
    // range in both cases, so this equals 100 and then 70.
    EXPECT_EQ(src->frames, len);
    EXPECT_EQ(src->fps, 25);
    EXPECT_EQ(src->w, 1920);
    EXPECT_TRUE(src->stacked);
    EXPECT_TRUE(src->audio.empty());
    ASSERT_THAT(src->media, SizeIs(1));
    EXPECT_EQ(src->media[0].key, "plate");
    EXPECT_EQ(src->media[0].label, "Timeline");
    EXPECT_TRUE(src->media[0].url.empty());
    EXPECT_EQ(s.e->Project()->bins.back().id, "compounds");
    EXPECT_EQ(s.e->Project()->bins.back().name, "Compound clips");
    EXPECT_THAT(s.e->Project()->bins.back().sources, ElementsAre("tl_tl2"));
    // Read back from disk, which shows that the project was saved by the time the call returned.
    const auto file = nlohmann::json::parse(slurp(s.d.path + "/project.tulvo"));
    EXPECT_EQ(file["sources"].back()["lines"], nlohmann::json::array()) << "written, not left out";

    // Making the nested timeline adds no step of its own; the paste that fills it is its whole
    // history.
    auto nestedSteps = s.e->History("tl2", 0)->steps;
    ASSERT_THAT(nestedSteps, SizeIs(1));
    EXPECT_EQ(nestedSteps[0].label, "Made from Main");
    EXPECT_EQ(nestedSteps[0].by, "agent:cutter");
    auto parentSteps = s.e->History("tl1", 0)->steps;
    EXPECT_EQ(parentSteps.back().label, "Compound Main compound");
    EXPECT_EQ(parentSteps.back().by, "agent:cutter");

    auto opened = s.e->Decompose("tl1", compound.id, "agent:cutter");
    ASSERT_TRUE(opened) << opened.error().message();
    ASSERT_EQ(opened->status, Outcome::ok) << opened->error;
    EXPECT_EQ(s.e->History("tl1", 0)->steps.back().label, "Open up Main compound on V1");
    // Opening up does not join what the bounds split, so the expected cut is the first timeline
    // with those splits applied: in the second case a stays as [0, 20) and [20, 50).
    Applied cut = engine::Apply(s.e->Src(), s.before, c.cuts);
    ASSERT_TRUE(cut);
    // The paste gives the clips new ids and links, so both sides are renumbered before they are
    // compared.
    EXPECT_TRUE(sameCut(renumbered(s.now()), renumbered(cut.timeline())))
        << jsonform::toJSON(renumbered(s.now())) << "\n"
        << jsonform::toJSON(renumbered(cut.timeline()));
    EXPECT_TRUE(s.e->Get("tl2")) << "the nested timeline stays";
    EXPECT_TRUE(s.e->Src().find("tl_tl2"));
  }
}

// A locked track that is asked for by name is passed over without an error, as long as another
// chosen track has clips in the range.
TEST(Compound, ChosenTracksMoveAlone) {
  Scene s;
  Compounded made = s.compound(0, 100, {"V1", "V2"});
  ASSERT_EQ(made.result.status, Outcome::ok) << made.result.error;
  // V2 is locked, so only V1 moves; its sound stays, and so does V2.
  ASSERT_THAT(made.nested->clips, SizeIs(2));
  for (const Clip& n : made.nested->clips) EXPECT_EQ(n.track, "V1");
  EXPECT_EQ(s.clipAt("V1", 0).src, "tl_tl2");
  // The sound stays in place although the picture it was linked to has gone into the nested
  // timeline.
  EXPECT_EQ(s.clipAt("A1", 0).src, "s1");
  EXPECT_EQ(s.clipAt("A1", 50).src, "s1");
  EXPECT_EQ(s.clipAt("V2", 30).src, "s1");
}

TEST(Compound, RefusalsLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::string id;
    int64_t from, to;
    std::vector<std::string> tracks;
    // Each case fills one of the two texts; an empty `step` means the call is expected to return
    // an error value.
    std::string error;  // an error value's message
    std::string step;   // or the refused step's, when not empty
  };
  // The first five are turned down before the parent's step is tried. The last two fail in that
  // trial: no bound needs a split, so the lift is op 0 and the overwrite op 1. For 120 to 200 the
  // overwrite asks for 80 frames, while c ends at 170 and gives the planned source 50.
  const std::vector<Case> cases = {
      {"no timeline", "tl9", 0, 10, {}, "no such timeline", ""},
      {"empty range", "tl1", 10, 10, {}, "a compound needs from before to", ""},
      {"negative from", "tl1", -1, 10, {}, "a compound needs from before to", ""},
      {"empty space",
       "tl1",
       100,
       120,
       {},
       "there is nothing in that range to put in a compound",
       ""},
      {"only a locked track",
       "tl1",
       0,
       100,
       {"V2"},
       "there is nothing in that range to put in a compound",
       ""},
      {"sound only: no picture to cut in",
       "tl1",
       0,
       100,
       {"A1"},
       "",
       "op 1 (overwrite): nothing of Main compound to cut in"},
      {"clips end before the range",
       "tl1",
       120,
       200,
       {},
       "",
       "op 1 (overwrite): frames 0–80 are outside Main compound (0–50): it has 50 from frame 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an untouched scene, so the counts below can be exact.
    Scene s;
    auto got = s.e->Compound(c.id, c.from, c.to, c.tracks, "", "you");
    if (c.step.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    } else {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_FALSE(got->nested);
      EXPECT_EQ(got->result.status, Outcome::error);
      EXPECT_EQ(got->result.error, c.step);
    }
    // Main is the one timeline left; a nested one, its source or its bin would show up in these
    // checks.
    EXPECT_THAT(s.e->Timelines(), SizeIs(1));
    EXPECT_THAT(sourceIDs(*s.e), ElementsAre("s1"));
    EXPECT_THAT(binIDs(*s.e), IsEmpty());
    EXPECT_TRUE(sameCut(s.now(), s.before));
  }
}

TEST(Compound, AParentStepThatFailsTakesTheNestedTimelineOut) {
  Scene s;
  // A folder with a file in it takes the place of the parent's file, so saving the parent fails.
  // The nested timeline has its own file and is still made, which puts the failure at the last
  // step, when there is something to take out again.
  std::filesystem::remove(s.d / "timelines/tl1.json");
  spit(s.d / "timelines/tl1.json/blocked", "");
  auto got = s.e->Compound("tl1", 0, 100, {}, "Group", "you");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), errs::Kind::io);
  EXPECT_THAT(s.e->Timelines(), SizeIs(1));
  EXPECT_FALSE(s.e->Get("tl2"));
  EXPECT_THAT(sourceIDs(*s.e), ElementsAre("s1"));
  EXPECT_THAT(binIDs(*s.e), IsEmpty()) << "the bin made for it goes too";
  // The failed save must not leave the compound in the parent held in memory either.
  EXPECT_TRUE(sameCut(s.now(), s.before));
}

TEST(Compound, AStaleParentStepTakesTheNestedTimelineOut) {
  Scene s;
  // Another hand keeps adding markers to the parent, so some compound's
  // last step finds it moved on.
  std::atomic<bool> done = false;
  // A marker leaves the clips alone but moves the parent's revision on. The compound's last step
  // names the revision it read and asks for an exact match, so a marker in between makes it stale.
  std::thread other([&] {
    Op marker;
    marker.op = "marker";
    marker.name = "Here";
    while (!done) (void)s.e->Apply("tl1", requestOf({marker}));
  });
  bool stale = false;
  // Whether a marker lands in the gap is a matter of timing, so it tries up to 200 times and stops
  // at the first stale answer. The range stays usable after a success: the next compound just
  // wraps the last one.
  for (int i = 0; i < 200 && !stale; ++i) {
    // Counted again on every pass, because each compound that succeeds adds a timeline and a
    // source.
    const size_t timelines = s.e->Timelines().size();
    const size_t sources = s.e->Project()->sources.size();
    auto got = s.e->Compound("tl1", 0, 100, {}, "", "you");
    ASSERT_TRUE(got) << got.error().message();
    if (got->result.status == Outcome::ok) {
      ASSERT_TRUE(got->nested);
      EXPECT_TRUE(s.e->Src().find("tl_" + got->nested->id));
      continue;
    }
    stale = true;
    EXPECT_EQ(got->result.status, Outcome::stale);
    EXPECT_FALSE(got->nested);
    EXPECT_EQ(s.e->Timelines().size(), timelines);
    EXPECT_EQ(s.e->Project()->sources.size(), sources);
  }
  // Must come before the join, as the other thread loops until it sees this.
  done = true;
  other.join();
  EXPECT_TRUE(stale) << "no compound met a moved parent";
}

TEST(Decompose, OpensOnlyWhatTheClipPlays) {
  Scene s;
  ASSERT_EQ(s.compound(0, 100).result.status, Outcome::ok);
  // A second use of the compound, trimmed to its frames 20-70, at 200.
  applyOK(*s.e, "tl1", requestOf({cutIn(200, 50, 20, "V1", "-", "tl_tl2")}));
  const Clip part = s.clipAt("V1", 200);
  auto opened = s.e->Decompose("tl1", part.id, "you");
  ASSERT_TRUE(opened) << opened.error().message();
  ASSERT_EQ(opened->status, Outcome::ok) << opened->error;
  // The clip plays frames 20 to 70 from 200 on, a shift of 180. a gives [20, 50), landing at 200
  // with in 20; b gives [50, 70), landing at 230 with in 100. The sound opens up too, though this
  // use of the compound was cut in as picture alone.
  std::vector<std::string> landed;
  for (const Clip& c : s.now().clips)
    if (c.at >= 200)
      landed.push_back(c.track + "@" + std::to_string(c.at) + "+" + std::to_string(c.len) + " in " +
                       std::to_string(c.in));
  EXPECT_THAT(landed, ElementsAre("V1@200+30 in 20", "V1@230+20 in 100", "A1@200+30 in 20",
                                  "A1@230+20 in 100"));
}

TEST(Decompose, ALockedClipOverItsEndsIsNeverLeftOut) {
  Scene s;
  ASSERT_EQ(s.compound(0, 100).result.status, Outcome::ok);
  // In the nested timeline, a clip on V2 over [10, 90), and V2 locked.
  Op lock;
  lock.op = "track_set";
  lock.track = "V2";
  lock.lock = true;
  // The clip is laid in a step before the lock.
  applyOK(*s.e, "tl2", requestOf({cutIn(10, 80, 0, "V2", "-")}));
  applyOK(*s.e, "tl2", requestOf({lock}));
  // The compound's frames 20-70 at 200: the V2 clip runs over both ends.
  applyOK(*s.e, "tl1", requestOf({cutIn(200, 50, 20, "V1", "-", "tl_tl2")}));
  const Timeline before = s.now();
  auto refused = s.e->Decompose("tl1", s.clipAt("V1", 200).id, "you");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Main compound on V1 can't be opened up whole: interview on V2 runs past its ends on "
            "a locked track of Main compound; unlock V2 there first");
  // The refusal comes before any step is sent to the outer timeline.
  EXPECT_TRUE(sameCut(s.now(), before));

  // Unlocked there (and on the outer timeline, where it lands), it is cut
  // at the ends and opens up with the rest.
  lock.lock = false;
  applyOK(*s.e, "tl2", requestOf({lock}));
  applyOK(*s.e, "tl1", requestOf({lock}));
  auto opened = s.e->Decompose("tl1", s.clipAt("V1", 200).id, "you");
  ASSERT_TRUE(opened) << opened.error().message();
  ASSERT_EQ(opened->status, Outcome::ok) << opened->error;
  // The clip lay over [10, 90) from source frame 0. Cut at 20 and 70 it keeps 50 frames and starts
  // 10 frames into the source, and the shift of 180 puts it at 200.
  const Clip& part = s.clipAt("V2", 200);
  EXPECT_EQ(part.len, 50);
  EXPECT_EQ(part.in, 10);
}

TEST(Decompose, Refusals) {
  Scene s;
  ASSERT_EQ(s.compound(0, 100).result.status, Outcome::ok);
  // A second use of the compound takes the speed changes, so that the first stays plain for the
  // last check.
  applyOK(*s.e, "tl1", requestOf({cutIn(200, 20, 0, "V1", "-", "tl_tl2")}));
  const std::string compound = s.clipAt("V1", 0).id, other = s.clipAt("V1", 200).id;
  auto speedOf = [&](double speed) {
    Op o;
    o.op = "set";
    o.clip = other;
    o.speed = speed;
    return o;
  };
  struct Case {
    const char* what;
    std::vector<Op> before;
    std::string id, clip;
    std::string error;
  };
  // One speed key is enough to be refused, even with the value 1.
  Op ramp;
  ramp.op = "keyframe";
  ramp.clip = other;
  ramp.value = "speed";
  ramp.key = Key{.f = 0, .v = 1};
  // The cases share one scene and run in order: each speed replaces the one before, and the last
  // sets it back to 1 so that the key alone is the reason for the refusal.
  const std::vector<Case> cases = {
      {"no timeline", {}, "tl9", compound, "no such timeline"},
      {"no clip", {}, "tl1", "c99", "no clip c99"},
      {"plain clip", {}, "tl1", s.clipAt("V2", 30).id, "interview on V2 is not a compound clip"},
      {"speed 2",
       {speedOf(2)},
       "tl1",
       other,
       "Main compound on V1 plays at another speed: set it back to 1 to open it up"},
      {"speed -1",
       {speedOf(-1)},
       "tl1",
       other,
       "Main compound on V1 plays at another speed: set it back to 1 to open it up"},
      {"speed keys",
       {speedOf(1), ramp},
       "tl1",
       other,
       "Main compound on V1 plays at another speed: set it back to 1 to open it up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.before.empty()) applyOK(*s.e, "tl1", requestOf(c.before));
    // Read after the case's own ops, so an equal revision afterwards means that the refused call
    // added no step.
    const int64_t rev = s.e->Get("tl1")->rev;
    auto got = s.e->Decompose(c.id, c.clip, "you");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.error);
    EXPECT_EQ(s.e->Get("tl1")->rev, rev);
  }

  // The source of tl2 outlives the timeline, so the clip still counts as a compound and it is the
  // lookup of the inner timeline that fails.
  ASSERT_TRUE(s.e->Delete("tl2"));
  auto gone = s.e->Decompose("tl1", compound, "you");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "no such timeline");
}

TEST(Decompose, OnAnotherTrackItLosesNothing) {
  Scene s;
  ASSERT_EQ(s.compound(0, 100).result.status, Outcome::ok);
  Op track;
  track.op = "track_add";
  track.kind = "video";
  applyOK(*s.e, "tl1", requestOf({track}));
  // Its picture would land on V1 over c [120, 170).
  applyOK(*s.e, "tl1", requestOf({cutIn(150, 40, 0, "V3", "-", "tl_tl2")}));
  // From 150, the first 40 nested frames would land on V1 over [150, 190), which meets c up to
  // 170. The track the compound lies on doesn't matter; the nested clips go back to their own.
  const Timeline before = s.now();
  auto refused = s.e->Decompose("tl1", s.clipAt("V3", 150).id, "you");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "there is no room to open up Main compound on V3: interview on V1 is in the way");
  EXPECT_TRUE(sameCut(s.now(), before));

  // Where the tracks under it are clear, it opens up there.
  applyOK(*s.e, "tl1", requestOf({cutIn(300, 40, 0, "V3", "-", "tl_tl2")}));
  const size_t clips = s.now().clips.size();
  auto opened = s.e->Decompose("tl1", s.clipAt("V3", 300).id, "you");
  ASSERT_TRUE(opened) << opened.error().message();
  ASSERT_EQ(opened->status, Outcome::ok) << opened->error;
  // The 40 frames lie within a, so one compound clip goes and two come: a's picture and its sound.
  EXPECT_EQ(s.now().clips.size(), clips - 1 + 2);
  EXPECT_EQ(s.clipAt("V1", 120).src, "s1");
}

TEST(Compound, ATimelineMayNotHoldItselfAtAnyDepth) {
  Scene s;
  ASSERT_EQ(s.compound(0, 100).result.status, Outcome::ok);  // tl1 holds tl2
  // tl1 holds tl3, which holds tl2.
  ASSERT_EQ(s.compound(0, 100).result.status, Outcome::ok);
  ASSERT_EQ(s.clipAt("V1", 0).src, "tl_tl3");
  // Nothing has stood for tl1 so far; it needs a source before it can be cut into another
  // timeline.
  ASSERT_TRUE(s.e->AsSource("tl1"));
  // tl3 is held by tl1 directly, tl2 through tl3, so the two cover a depth of one and of two.
  for (const char* into : {"tl2", "tl3"}) {
    SCOPED_TRACE(into);
    Result r = *s.e->Apply(into, requestOf({cutIn(200, 10, 0, "V1", "-", "tl_tl1")}));
    EXPECT_EQ(r.status, Outcome::error);
    EXPECT_EQ(r.error, "that timeline already holds this one");
  }

  // Timelines that already hold each other (a folder written by hand) end
  // the search.
  TempDir d;
  Project p = projectOf();
  std::vector<Timeline> base;
  for (const auto& [id, holds] :
       std::vector<std::pair<std::string, std::string>>{{"tl1", "tl2"}, {"tl2", "tl1"}}) {
    // Copied from the plain source so that it has media and a length to cut from; the id and the
    // timeline it stands for are then replaced.
    Source cmp = p.sources[0];
    cmp.id = "tl_" + id;
    cmp.compound = id;
    p.sources.push_back(cmp);
    Timeline t;
    t.id = id;
    t.name = id;
    t.fps = 25;
    t.tracks = {Track{.id = "V1", .kind = "video", .name = "V1"}};
    Clip c;
    c.id = "c1";
    c.track = "V1";
    c.src = "tl_" + holds;
    c.len = 10;
    t.clips.push_back(c);
    t.next = 2;
    base.push_back(t);
  }
  auto e = openIn(d.path, p, base);
  ASSERT_TRUE(e->NewTimeline("Third", ""));
  // Allowed, as neither of the two holds tl3. The search goes from tl1 to tl2 and back to tl1, and
  // has to stop there for the step to finish.
  applyOK(*e, "tl3", requestOf({cutIn(0, 10, 0, "V1", "-", "tl_tl1")}));
}

TEST(Compound, AsSourceAndUpdateCompound) {
  Scene s;
  ASSERT_EQ(s.compound(0, 100).result.status, Outcome::ok);
  ASSERT_TRUE(s.e->Rename("tl2", "Renamed"));
  auto kept = s.e->AsSource("tl2");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->name, "Main compound") << "made once, refreshed only by a render";
  EXPECT_EQ(s.e->AsSource("tl9").error().message(), "no such timeline");

  // Subscribed after the earlier steps, so the first event in the queue is the one from the
  // update.
  auto sub = s.e->Subscribe();
  s.e->UpdateCompound("tl_tl2", 0, "cache/plates/tl2.mov", "cache/plates/tl2.wav");
  const Source* src = s.e->Src().find("tl_tl2");
  ASSERT_TRUE(src);
  EXPECT_EQ(src->frames, 1) << "a count below 1 is 1";
  ASSERT_THAT(src->media, SizeIs(1));
  EXPECT_EQ(src->media[0].url, "cache/plates/tl2.mov");
  EXPECT_EQ(src->audio, "cache/plates/tl2.wav");
  EXPECT_EQ(src->name, "Renamed");
  // The update works on a copy of the stored source, so fields it doesn't set are kept.
  EXPECT_TRUE(src->stacked);
  // Adding a source under an id the bin already has must not list it twice.
  EXPECT_THAT(s.e->Project()->bins.back().sources, ElementsAre("tl_tl2"));
  auto ev = sub.queue->TryNext();
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->type, "project");

  const auto project = s.e->Project();
  s.e->UpdateCompound("tl_nope", 10, "x.mov", "");
  // Compares the shared pointers, not the contents: the same pointer means that no new project was
  // published.
  EXPECT_EQ(s.e->Project(), project) << "an unknown source changes nothing";
}

}  // namespace
}  // namespace tulvo::engine
