// What a long timeline's revisions cost: the clips an edit leaves alone are
// shared by every revision, and sharing them changes nothing that undo
// gives back.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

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

// A marker edit costs the marker it adds or changes: the revisions share the
// others, so a timeline whose markers grow edit by edit keeps each once.
TEST(RevisionsMemory, MarkerEditsShareTheMarkersTheyLeaveAlone) {
  constexpr int kMarks = 300;
  TempDir dir;
  auto e = openIn(dir.path);
  ASSERT_TRUE(e);
  const std::string id = e->NewTimelineFrom("Marks", Timeline{})->id;
  std::vector<std::shared_ptr<const Timeline>> revisions;
  for (int n = 0; n < kMarks; ++n) {
    Op o;
    o.op = "marker";
    o.at = n % 2 ? 1000 - n : n;  // out of order, so the list is sorted again
    o.name = "cue";
    applyOK(*e, id, requestOf({o}));
    revisions.push_back(e->Get(id)->timeline);
  }
  Op set;
  set.op = "marker_set";
  set.marker = revisions.back()->markers[kMarks / 2].id;
  set.at = 5000;
  applyOK(*e, id, requestOf({set}));
  revisions.push_back(e->Get(id)->timeline);
  ASSERT_EQ(revisions.back()->markers.size(), size_t{kMarks});
  EXPECT_EQ(revisions.back()->markers.back().id, set.marker) << "the moved marker sorts last";

  std::unordered_set<const Marker*> held;
  for (const auto& r : revisions)
    for (const Marker& m : r->markers) held.insert(&m);
  // One for each marker added and one for the one moved; copied whole, the
  // revisions would hold kMarks * kMarks / 2.
  EXPECT_EQ(held.size(), size_t{kMarks + 1});
}

// What the records in memory hold once undo and redo reach no further than
// their own lists: the log keeps its entries, but the clips of the steps it
// alone still lists go.
TEST(RevisionsMemory, StepsUndoNoLongerReachesLetTheirRecordsGo) {
  constexpr int kShort = 10;
  constexpr size_t kReach = 200;  // the undo list's length
  struct Case {
    const char* name;
    int edits, undos, after;  // edits, then undos, then edits again
    size_t inUndo;            // the steps undo holds at the end
  };
  const Case cases[] = {
      // Past the undo list's length, the log still lists 500.
      {"past the undo list", 700, 0, 0, kReach},
      // An edit after undos drops the redo list the log still lists.
      {"redo dropped by an edit", 300, 150, 1, kReach - 150 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto e = openIn(dir.path);
    ASSERT_TRUE(e);
    Timeline t;
    t.tracks.push_back(Track{.id = "V1", .kind = "video", .name = "V1"});
    for (int i = 0; i < kShort; ++i) {
      Clip& k = t.clips.emplace_back();
      k.id = "c" + std::to_string(i + 1);
      k.track = "V1";
      k.src = "s1";
      k.at = int64_t{100} * i;
      k.len = 50;
    }
    t.next = kShort;
    const std::string id = e->NewTimelineFrom("Short", t)->id;
    // Each edit moves one clip along, making one clip record.
    auto edit = [&](int n) {
      Op o;
      o.op = "move";
      o.clip = "c" + std::to_string(n % kShort + 1);
      o.at = clip(*e->Get(id)->timeline, o.clip)->at + (n / kShort % 2 ? -10 : 10);
      applyOK(*e, id, requestOf({o}));
    };
    int n = 0;
    for (int i = 0; i < c.edits; ++i) edit(n++);
    for (int i = 0; i < c.undos; ++i) ASSERT_TRUE(e->Undo(id, ""));
    for (int i = 0; i < c.after; ++i) edit(n++);
    auto h = e->History(id, 0);
    ASSERT_TRUE(h);
    EXPECT_GT(h->steps.size(), c.inUndo) << "the log lists more than undo reaches";
    // The current clips, and one moved clip for each step undo holds; an
    // undo's record may hold its own copies of the clips.
    EXPECT_LE(e->ClipRecords(id), c.inUndo + size_t{3 * kShort});
  }
}

}  // namespace
}  // namespace tulvo::engine
