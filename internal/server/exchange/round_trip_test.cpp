/*
 * Writes timelines built through the engine as OTIO, FCPXML and EDL, imports the bytes through the
 * server and compares the result with what was written. In the fixture, cut builds the timeline,
 * back imports a writer's bytes, and same compares the two after passing both through Normal with
 * what the format carries. The last test compares the frames of one dissolve instead of whole
 * cuts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/eval/dissolve.h"
#include "internal/engine/session/same.h"
#include "internal/interchange/edl_write.h"
#include "internal/interchange/fcpxml_write.h"
#include "internal/interchange/otio_write.h"
#include "internal/jsonform/record.h"
#include "internal/server/exchange/exchange_fixture_test.h"
#include "internal/server/exchange/round_trip_test.h"

namespace tulvo::exchange {
namespace {

using nlohmann::json;
using testing::Carries;
using testing::Normal;

struct RoundTrip : testing::Exchange {
  void SetUp() override {
    Exchange::SetUp();
    bring({film("films/a.mov", 8), film("films/b.mov", 8)});
    ASSERT_EQ(eng()->Project()->sources.size(), 2u);
  }

  // A cut made through the engine as the artist would make it.
  std::shared_ptr<const engine::Timeline> cut(bool withCompositions) {
    engine::Timeline t;
    t.fps = 25;
    t.w = 1920;
    t.h = 1080;
    // One hour at 25 fps: 3600 * 25 = 90000 frames.
    t.start = 90000;
    t.tracks = {{.id = "V1", .kind = "video", .name = "V1"},
                {.id = "V2", .kind = "video", .name = "V2"},
                {.id = "A1", .kind = "audio", .name = "A1"},
                {.id = "A2", .kind = "audio", .name = "A2"}};
    const std::string id = eng()->NewTimelineFrom("Cut", std::move(t))->id;
    // The order matters: track_add comes first because a later op lays sound on A3, which the four
    // tracks above do not include. V1 is filled without gaps, with clips starting at 0, 50, 100,
    // 125 and 150, and the second pass finds its clips by these starts.
    std::vector<engine::Op> ops = {
        {.op = "track_add", .kind = "audio"},
        {.op = "overwrite", .src = "a", .in = 0, .len = 50, .at = 0, .v = "V1", .a = "A1"},
        {.op = "overwrite", .src = "b", .in = 10, .len = 50, .at = 50, .v = "V1", .a = "-"},
        {.op = "overwrite", .src = "b", .in = 60, .len = 25, .at = 100, .v = "V1", .a = "-"},
        {.op = "overwrite", .src = "a", .in = 100, .len = 25, .at = 125, .v = "V1", .a = "-"},
        {.op = "overwrite", .src = "a", .in = 150, .len = 20, .at = 150, .v = "V1", .a = "-"},
        {.op = "overwrite", .src = "b", .in = 0, .len = 40, .at = 50, .v = "V2", .a = "-"},
        {.op = "overwrite", .src = "b", .in = 20, .len = 60, .at = 40, .v = "-", .a = "A2"},
        {.op = "overwrite", .src = "a", .in = 0, .len = 30, .at = 0, .v = "-", .a = "A3"},
        {.op = "title", .len = 40, .at = 0, .track = "V2", .text = "Hello"},
        {.op = "marker", .len = 5, .at = 10, .name = "Look", .note = "here", .color = "blue"},
        {.op = "track_set", .track = "A2", .lock = true},
    };
    // Both go on V2 clear of its other clips: the title ends at 40, the film clip runs from 50 to
    // 90, the adjustment from 100 to 120 and the motion clip from 130 to 160.
    if (withCompositions) {
      ops.push_back({.op = "adjustment", .len = 20, .at = 100, .track = "V2"});
      engine::Op comp{.op = "motion_clip", .len = 30, .at = 130, .track = "V2"};
      comp.motion = engine::Motion{.name = "intro"};
      ops.push_back(std::move(comp));
    }
    // Apply can fail outright or answer with a status other than ok, so both are checked. ASSERT
    // macros need a void function, so a failure here is recorded and the build carries on.
    auto placed = eng()->Apply(id, {.ops = ops});
    EXPECT_TRUE(placed && placed->status == engine::Outcome::ok)
        << (placed ? placed->error : placed.error().message());
    const auto& t0 = *eng()->Get(id)->timeline;
    // Finds a clip by its track and start, since the ids exist only once the first Apply has
    // placed the clips. A miss records a failure and gives an empty id.
    auto at = [&](const std::string& track, int64_t f) {
      for (const auto& c : t0.clips)
        if (c.track == track && c.at == f) return c.id;
      ADD_FAILURE() << "no clip at " << track << " " << f;
      return std::string();
    };
    std::vector<engine::Op> settings;
    // The dissolve is set on the incoming clip, which starts at source frame 10 and so has media
    // ahead of its cut.
    engine::Op dissolve{.op = "set", .clip = at("V1", 50)};
    dissolve.dissolve = 10;
    engine::Op fast{.op = "set", .clip = at("V1", 100)};
    fast.speed = 2;
    engine::Op back{.op = "set", .clip = at("V1", 125)};
    back.speed = -1;
    engine::Op hold{.op = "set", .clip = at("V1", 150)};
    hold.freeze = true;
    engine::Op keyed{.op = "set", .clip = at("V2", 50)};
    keyed.anim = {{"opacity", {{.f = 0, .v = 0}, {.f = 20, .v = 1}}}};
    engine::Op link{.op = "link", .clips = {at("V1", 0), at("A1", 0)}};
    for (auto* op : {&dissolve, &fast, &back, &hold, &keyed, &link}) settings.push_back(*op);
    auto set = eng()->Apply(id, {.ops = settings});
    EXPECT_TRUE(set && set->status == engine::Outcome::ok)
        << (set ? set->error : set.error().message());
    auto made = eng()->Get(id)->timeline;
    // Exactly the V1 and A1 clips at 0 may carry a link; a third linked clip would mean that
    // another op had joined some.
    EXPECT_EQ(std::count_if(made->clips.begin(), made->clips.end(),
                            [](const engine::Clip& c) { return !c.link.empty(); }),
              2);
    return made;
  }

  interchange::ProjectFiles files() {
    // The lambda holds this fixture, so the result must not outlive the test.
    return {eng()->Src(), [this](std::string_view stored) { return p->View.File(stored); }};
  }

  // The file imported by its full path: the timeline it built.
  std::shared_ptr<const engine::Timeline> back(const std::string& name, const std::string& bytes) {
    auto r = importPath(file("out/" + name, bytes));
    EXPECT_EQ(r.result_int(), 200) << r.body();
    const json got = testing::body(r);
    EXPECT_EQ(got["missing"], 0) << got;
    EXPECT_EQ(got["dropped"], 0) << got;
    // An answer without a timeline gives an empty id here. When the engine has no such timeline
    // the answer is reported and null returned, which is why each caller asserts the result before
    // using it.
    auto t = eng()->Get(got.value("timeline", ""));
    if (!t) {
      ADD_FAILURE() << got;
      return nullptr;
    }
    return t->timeline;
  }

  void same(const engine::Timeline& a, const engine::Timeline& b, Carries carries) {
    // Both sides get the same treatment, so a difference that Normal removes for this format
    // cannot fail the test.
    const engine::Timeline na = Normal(a, carries), nb = Normal(b, carries);
    // The JSON only serves the failure message, as a patch from the written cut to the one read
    // back; sameCut alone decides the result.
    const json wrote = json::parse(jsonform::toJSON(na));
    EXPECT_TRUE(engine::sameCut(na, nb))
        << "read back differs from the cut written by "
        << json::diff(wrote, json::parse(jsonform::toJSON(nb))).dump() << "\nwritten " << wrote;
  }
};

TEST_F(RoundTrip, AnOtioFileBuildsTheSameCut) {
  auto t = cut(true);
  auto read = back("cut.otio", interchange::OtioBytes(files(), *t));
  ASSERT_TRUE(read);
  same(*t, *read, Carries::otio);
}

TEST_F(RoundTrip, AnFcpxmlFileBuildsTheSameCut) {
  auto t = cut(true);
  auto read = back("cut.fcpxml", interchange::FcpxmlBytes(files(), "Project", *t));
  ASSERT_TRUE(read);
  same(*t, *read, Carries::all);
}

TEST_F(RoundTrip, AnEdlBuildsTheSameMediaClipsAndMarkers) {
  // Built without the adjustment and the motion clip, unlike the cuts for OTIO and FCPXML.
  auto t = cut(false);
  auto read = back("cut.edl", interchange::EdlText(eng()->Src(), *t, ""));
  ASSERT_TRUE(read);
  same(*t, *read, Carries::edl);
}

// A list says where a dissolve starts and how long it runs, not where the
// cut lies under it: what comes back is the same dissolve, frame for frame.
TEST_F(RoundTrip, AnEdlKeepsTheFramesOfADissolveTheMediaMakeLopsided) {
  engine::Timeline t;
  t.fps = 25;
  t.start = 90000;
  t.tracks = {{.id = "V1", .kind = "video", .name = "V1"},
              {.id = "A1", .kind = "audio", .name = "A1"}};
  const std::string id = eng()->NewTimelineFrom("Lop", std::move(t))->id;
  // The outgoing clip has 12 frames after its cut, so 18 of 30 come before.
  auto placed = eng()->Apply(
      id,
      {.ops = {
           {.op = "overwrite", .src = "a", .in = 140, .len = 48, .at = 0, .v = "V1", .a = "-"},
           {.op = "overwrite", .src = "b", .in = 50, .len = 50, .at = 48, .v = "V1", .a = "-"}}});
  ASSERT_TRUE(placed && placed->status == engine::Outcome::ok);
  engine::Op dissolve{.op = "set", .clip = eng()->Get(id)->timeline->clips[1].id};
  dissolve.dissolve = 30;
  auto set = eng()->Apply(id, {.ops = {dissolve}});
  ASSERT_TRUE(set && set->status == engine::Outcome::ok);
  auto made = eng()->Get(id)->timeline;
  auto read = back("lop.edl", interchange::EdlText(eng()->Src(), *made, ""));
  ASSERT_TRUE(read);

  // Where the dissolve runs and the frames of each side at its ends.
  auto frames = [&](const engine::Timeline& tl) {
    std::vector<const engine::Clip*> v;
    for (const auto& c : tl.clips)
      if (c.track == "V1") v.push_back(&c);
    // Puts the outgoing clip first whatever order the timeline stores them in, as the sums below
    // rely on it.
    std::sort(v.begin(), v.end(), [](auto* x, auto* y) { return x->at < y->at; });
    EXPECT_EQ(v.size(), 2u);
    // EXPECT_EQ does not stop the lambda, so this return keeps v[0] and v[1] from being read when
    // they are not there.
    if (v.size() != 2) return std::vector<int64_t>{};
    const auto o = engine::OverlapIn(tl, eng()->Src(), v[0], *v[1]);
    // In order: the dissolve's start, its length, the incoming clip's source frame at that start,
    // and the outgoing clip's source frame at the end. Moving the cut under the dissolve changes
    // none of them: with the cut at 45 and 15 frames on each side, the incoming clip would start
    // at source 47 and the outgoing one run 45 frames, giving 30, 30, 32 and 200 again.
    return std::vector<int64_t>{v[1]->at - o.before, o.before + o.after, v[1]->in - o.before,
                                v[0]->in + v[0]->len + o.after};
  };
  const auto wrote = frames(*made);
  // With 18 frames before the cut and 12 after: 48 - 18 = 30, 18 + 12 = 30, 50 - 18 = 32 and 140 +
  // 48 + 12 = 200.
  EXPECT_EQ(wrote, (std::vector<int64_t>{30, 30, 32, 200}));
  EXPECT_EQ(frames(*read), wrote);
}
}  // namespace
}  // namespace tulvo::exchange
