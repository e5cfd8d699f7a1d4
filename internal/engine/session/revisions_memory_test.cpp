// What a long timeline's revisions cost: the clips an edit leaves alone are
// shared by every revision, and sharing them changes nothing that undo
// gives back.
#include <string>

#include <gtest/gtest.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;

constexpr int kClips = 1000;
constexpr int kEdits = 200;

// Clips of 50 frames end to end on V1, each of other source frames (no
// gaps and no repeats, so the checks find little), and V2 empty.
Timeline endToEnd() {
  Timeline t;
  for (const char* tr : {"V1", "V2"})
    t.tracks.push_back(Track{.id = tr, .kind = "video", .name = tr});
  t.clips.reserve(kClips);
  for (int i = 0; i < kClips; ++i) {
    Clip& c = t.clips.emplace_back();
    c.id = "c" + std::to_string(i + 1);
    c.track = "V1";
    c.src = "s1";
    c.at = int64_t{50} * i;
    c.in = int64_t{50} * i;
    c.len = 50;
  }
  t.next = kClips;
  return t;
}

// Edit n moves another clip of V1 up to V2, 10 frames later.
Request moveOne(const Timeline& t, int n) {
  const Clip& c = *clip(t, "c" + std::to_string(n * 37 % kClips + 1));
  Op o;
  o.op = "move";
  o.clip = c.id;
  o.at = c.at + 10;
  o.track = "V2";
  Request r;
  r.ops = {o};
  return r;
}

TEST(RevisionsMemory, EditsCostTheClipsTheyChangeAndUndoGivesBackEveryRevision) {
  TempDir dir;
  Project p = projectOf();
  p.sources[0].frames = int64_t{50} * kClips;
  std::string id;
  {
    auto e = openIn(dir.path, p);
    ASSERT_TRUE(e);
    id = e->NewTimelineFrom("Long", endToEnd())->id;
    EXPECT_EQ(e->ClipRecords(id), size_t{kClips});
    for (int n = 0; n < kEdits; ++n) {
      auto r = e->Apply(id, moveOne(*e->Get(id)->timeline, n));
      ASSERT_TRUE(r && r->status == Outcome::ok) << "edit " << n;
    }
    // Each move makes one new clip; every other clip is held once for all
    // 201 revisions.
    EXPECT_LE(e->ClipRecords(id), size_t{kClips + 2 * kEdits});
  }

  auto e = openIn(dir.path, p);
  ASSERT_TRUE(e);
  const std::string folder = dir.path + "/history/" + id + "/";
  diskHistory index;
  ASSERT_TRUE(jsonform::fromJSON(slurp(folder + "index.json"), index));
  ASSERT_EQ(index.undo.size(), size_t{kEdits});
  for (auto step = index.undo.rbegin(); step != index.undo.rend(); ++step) {
    auto r = e->Undo(id, "");
    ASSERT_TRUE(r && r->status == Outcome::ok) << "undo of " << step->rev;
    Timeline saved;
    ASSERT_TRUE(jsonform::fromJSON(slurp(folder + step->before), saved)) << step->before;
    // Undo is a revision of its own, with its own time.
    Timeline now = *e->Get(id)->timeline;
    now.updated = saved.updated = "";
    ASSERT_TRUE(jsonform::toJSON(now) == jsonform::toJSON(saved))
        << "undo of " << step->rev << " gave back another timeline than " << step->before;
  }
  EXPECT_LE(e->ClipRecords(id), size_t{kClips + 2 * kEdits})
      << "the states read for undo share the clips they hold alike";
}

}  // namespace
}  // namespace tulvo::engine
