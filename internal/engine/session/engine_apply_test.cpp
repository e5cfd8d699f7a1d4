// Requests through a live engine: the revision and expectation checks, the
// refusals, labels, dry runs and the bounds of the undo list and the log.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/describe.h"
#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the order of the steps, so a check with ElementsAre covers both which revisions are listed
// and that they run oldest first.
std::vector<int64_t> revsOf(const std::vector<StepInfo>& steps) {
  std::vector<int64_t> out;
  for (const StepInfo& s : steps) out.push_back(s.rev);
  return out;
}

Op moveOp(std::string clip, int64_t at) {
  Op o;
  o.op = "move";
  o.clip = std::move(clip);
  o.at = at;
  return o;
}

// An engine with tl1 at revision 5: an interview clip c1 at frame 0 on V1,
// then four more clips.
struct AtFive {
  // Each loop turn passes i - 1 as its base, which is the revision the step before it left: the
  // clip at 120 is sent against revision 1, the one at 150 against revision 4. The setup thus
  // passes the revision check itself and ends at revision 5, with clips at 0, 120, 130, 140 and
  // 150.
  AtFive() {
    e = openIn(d.path);
    EXPECT_TRUE(e->NewTimeline("Main", ""));
    applyOK(*e, "tl1", requestOf({insertOp(0, 50)}, 0, "Cut in"));
    for (int i = 2; i <= 5; ++i)
      applyOK(*e, "tl1", requestOf({insertOp(100 + 10 * i, 10)}, i - 1, "More"));
  }
  // Declared before e, so that e is destroyed first: members go in reverse order, and the
  // directory object has to outlive the engine working in it.
  TempDir d;
  std::unique_ptr<Engine> e;
};

// A base of 0 normally means that no revision was given. The exact flag is what makes 0 a real
// revision to compare, so the two requests here differ in nothing else.
TEST(Request, AnExactBaseOfZeroIsCheckedLikeAnyOther) {
  AtFive f;
  Request plain = requestOf({insertOp(300, 10)}, 0);
  Request exact = plain;
  exact.exact = true;
  // A stale request is still a successful call: Apply returns a Result whose status says stale, so
  // the dereference holds. The outer error is for requests that reach no timeline at all, as with
  // tl9 in Refusals.
  Result stale = *f.e->Apply("tl1", exact);
  EXPECT_EQ(stale.status, Outcome::stale)
      << "read at revision 0, the timeline has moved to 5 since";
  EXPECT_EQ(stale.error, "the timeline is at revision 5, not 0");
  EXPECT_EQ(f.e->Apply("tl1", plain)->status, Outcome::ok) << "0 without exact is no check";
  // The same exact request that was stale on tl1 now matches, since a timeline without steps is at
  // revision 0. The new timeline is taken from the back of the list, which relies on Timelines()
  // listing the newest last.
  EXPECT_TRUE(f.e->NewTimeline("Fresh", ""));
  std::string fresh = f.e->Timelines().back()->id;
  EXPECT_EQ(f.e->Apply(fresh, exact)->status, Outcome::ok) << "a new timeline is at revision 0";
}

TEST(Request, RevisionAndExpectations) {
  AtFive f;
  Engine& e = *f.e;
  ASSERT_EQ(e.Get("tl1")->rev, 5);

  // Base 3 against revision 5 is refused, and since lists the steps the caller has not seen, 4 and
  // 5. A refused request must leave the revision where it was.
  Result stale = *e.Apply("tl1", requestOf({insertOp(300, 10)}, 3));
  EXPECT_EQ(stale.status, Outcome::stale);
  EXPECT_EQ(stale.error, "the timeline is at revision 5, not 3");
  EXPECT_THAT(revsOf(stale.since), ElementsAre(4, 5));
  EXPECT_EQ(e.Get("tl1")->rev, 5);

  // Expectations that hold replace the revision check; at 0 is compared,
  // an empty track is not.
  Request held = requestOf({insertOp(300, 10)}, 3);
  // The base is still the outdated 3, but c1 is at frame 0 with length 50 as stated, so the
  // request goes through. The result gives the revision it was really applied to, 5, and not the
  // base that was sent.
  held.expect["c1"] = Expect{.at = 0, .len = 50};
  Result ok = applyOK(e, "tl1", held);
  EXPECT_EQ(ok.revision, 5);
  EXPECT_EQ(ok.new_revision, 6);

  struct Case {
    std::string clip;
    Expect x;
    std::string error;
  };
  // Each case breaks one expectation about c1, by place, in point or track, or names a clip that
  // does not exist. An Expect with no fields set still requires the clip to be there, as the c9
  // row shows.
  const std::vector<Case> fails = {
      {"c1", Expect{.at = 1}, "s1 on V1 is not where you expected it"},
      {"c1", Expect{.in = 3}, "s1 on V1 is not where you expected it"},
      {"c1", Expect{.track = "V2"}, "s1 on V1 is not where you expected it"},
      {"c9", Expect{}, "A clip you relied on is gone"},
  };
  for (const Case& c : fails) {
    // Base 6 is the current revision, so the expectation alone can make the request stale. That is
    // also why since has to be empty here.
    Request r = requestOf({insertOp(300, 10)}, 6);
    r.expect[c.clip] = c.x;
    Result got = *e.Apply("tl1", r);
    EXPECT_EQ(got.status, Outcome::stale) << c.error;
    EXPECT_EQ(got.error, c.error);
    EXPECT_THAT(revsOf(got.since), IsEmpty()) << "nothing happened since 6";
  }

  // Revision 0 turns the check off.
  EXPECT_EQ(applyOK(e, "tl1", requestOf({insertOp(300, 10)}, 0)).new_revision, 7);
  // With base 0 only the expectation on a clip that is not there can refuse this. The seven steps
  // are the five from AtFive plus the two applied above.
  Result since0 = *e.Apply("tl1", [] {
    Request r = requestOf({insertOp(300, 10)});
    r.expect["gone"] = Expect{};
    return r;
  }());
  EXPECT_EQ(since0.since.size(), 7u) << "with base 0 the whole log is since";
}

// A clip with no source to name it is described by its title text or as an adjustment layer. The
// titles sit on both sides of the length limit: 40 characters are shown whole, while 41 are cut to
// the first 39 plus an ellipsis, which makes 40 again.
TEST(Request, StaleNamesTitlesMotionsAndAdjustmentsByWhatTheyShow) {
  TempDir d;
  auto e = openIn(d.path);
  Timeline t;
  t.tracks = {Track{.id = "V1", .kind = "video", .name = "V1"}};
  auto title = [&](std::string id, std::string text, int64_t at) {
    Clip c;
    c.id = std::move(id);
    c.track = "V1";
    c.at = at;
    c.len = 10;
    c.title = Title{.text = std::move(text)};
    t.clips.push_back(std::move(c));
  };
  title("t40", std::string(40, 'a'), 0);
  title("t41", std::string(39, 'b') + "\u00e9\u00e9", 10);
  Clip adj;
  adj.id = "adj";
  adj.track = "V1";
  adj.at = 20;
  adj.len = 10;
  adj.adjustment = true;
  t.clips.push_back(adj);
  e->NewTimelineFrom("Titles", t);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"t40", "the title \u201c" + std::string(40, 'a') + "\u201d on V1"},
      {"t41", "the title \u201c" + std::string(39, 'b') + "\u2026\u201d on V1"},
      {"adj", "the adjustment layer on V1"},
  };
  for (const auto& [clip, phrase] : cases) {
    Request r = requestOf({insertOp(300, 10)});
    // No clip starts at 99 (they are at 0, 10 and 20), so each request is refused and its error
    // has to name the clip.
    r.expect[clip] = Expect{.at = 99};
    EXPECT_EQ(e->Apply("tl1", r)->error, phrase + " is not where you expected it");
  }
}

TEST(Request, Refusals) {
  TempDir d;
  Project p = projectOf();
  // Makes one source per timeline whose compound field names that timeline, so that inserting
  // cmp-tl1 nests tl1. The ids are written down before the timelines exist and rely on the engine
  // handing out tl1 and then tl2 below.
  for (const char* tl : {"tl1", "tl2"}) {
    // A copy and not a reference, because the push_back below may move the vector's elements.
    Source s = p.sources[0];
    s.id = std::string("cmp-") + tl;
    s.compound = tl;
    p.sources.push_back(s);
  }
  auto e = openIn(d.path, p);
  ASSERT_TRUE(e->NewTimeline("One", ""));
  ASSERT_TRUE(e->NewTimeline("Two", ""));
  // From here tl2 holds tl1. Putting cmp-tl2 into tl1 would then close a loop, tl1 to tl2 to tl1,
  // while cmp-tl1 in tl1 is the direct case.
  applyOK(*e, "tl2", requestOf({insertOp(0, 20, 0, "cmp-tl1")}));

  struct Case {
    std::vector<Op> ops;
    std::string error;
  };
  Op bad = insertOp(0, 20);
  bad.src = "nope";
  // A pasted clip, or a multicam angle, brings its source in too.
  Op paste;
  paste.op = "paste";
  paste.at = 0;
  Clip pasted;
  pasted.id = "x";
  pasted.track = "V1";
  pasted.src = "cmp-tl1";
  pasted.len = 10;
  paste.items.push_back(pasted);
  // The clip's own source s1 is harmless and only its second angle leads back to tl1, so a check
  // that looked at src alone would let this through.
  Op angled = paste;
  angled.items[0].src = "s1";
  angled.items[0].angles = {Angle{.src = "s1"}, Angle{.src = "cmp-tl2"}};
  Op multicam;
  multicam.op = "multicam";
  multicam.len = 10;
  multicam.angles = {Angle{.src = "s1"}, Angle{.src = "cmp-tl2"}};
  const std::vector<Case> cases = {
      {{}, "no ops"},
      {{insertOp(0, 20, 0, "cmp-tl1")}, "a timeline can't hold itself"},
      {{insertOp(0, 10), insertOp(0, 20, 0, "cmp-tl2")}, "that timeline already holds this one"},
      {{paste}, "a timeline can't hold itself"},
      {{angled}, "that timeline already holds this one"},
      {{multicam}, "that timeline already holds this one"},
  };
  for (const Case& c : cases) {
    // Base 7 does not match tl1, which is at revision 0, yet the expected status is error and not
    // stale: these refusals take precedence over a base that does not match.
    Request r = requestOf(c.ops, 7);
    r.dry_run = true;
    Result got = *e->Apply("tl1", r);
    EXPECT_EQ(got.status, Outcome::error);
    EXPECT_EQ(got.error, c.error);
    EXPECT_TRUE(got.dry_run);
    // These refusals concern the request as a whole and carry no op index, even in the case where
    // the second of two ops is the one that closes the loop.
    EXPECT_FALSE(got.op_index);
  }

  // The bad op stands between two good ones. Its index counts from 0, hence op 1, and the good
  // insert before it must not stay behind.
  Result failed = *e->Apply("tl1", requestOf({insertOp(0, 10), bad, insertOp(10, 10)}));
  EXPECT_EQ(failed.status, Outcome::error);
  ASSERT_TRUE(failed.op_index);
  EXPECT_EQ(*failed.op_index, 1);
  EXPECT_THAT(failed.error, ::testing::StartsWith("op 1 (insert): "));
  EXPECT_EQ(e->Get("tl1")->rev, 0);
  EXPECT_THAT(e->Get("tl1")->timeline->clips, IsEmpty()) << "all or nothing";
  EXPECT_EQ(e->Apply("tl9", requestOf({insertOp(0, 10)})).error().message(), "no such timeline");
}

TEST(Request, LabelsDryRunsAndWho) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  // Subscribed after NewTimeline, so creating the timeline leaves no event in the queue and the
  // check after the dry run can expect it to be empty.
  auto sub = e->Subscribe();

  Op marker;
  marker.op = "marker";
  marker.name = "Look here";
  marker.at = 5;
  Request dry = requestOf({insertOp(0, 10), marker});
  // A dry run answers with the timeline the ops would give, but must leave no trace: no event, no
  // log file and no new revision.
  dry.dry_run = true;
  dry.by = "agent:cutter";
  Result r = applyOK(*e, "tl1", dry);
  EXPECT_EQ(r.new_revision, r.revision);
  EXPECT_TRUE(r.dry_run);
  EXPECT_EQ(r.timeline->clips.size(), 1u) << "the timeline as it would be";
  ASSERT_EQ(r.timeline->markers.size(), 1u);
  EXPECT_EQ(r.timeline->markers[0].by, "agent:cutter") << "marker commands take the request's by";
  EXPECT_FALSE(sub.queue->TryNext());
  EXPECT_FALSE(there(d / "log/tl1.jsonl"));
  EXPECT_EQ(e->Get("tl1")->rev, 0);

  const std::vector<Op> three = {insertOp(0, 50), insertOp(50, 10), insertOp(60, 10)};
  // A label describes the first op and counts the rest, so three ops give the first one's text and
  // " and 2 more". It is worked out before the request is applied, because Describe is given the
  // timeline as it stands before the step. lastLabel below follows the same order.
  const std::string want = Describe(*e->Get("tl1")->timeline, e->Src(), three[0]) + " and 2 more";
  Request real = requestOf(three);
  real.by = "agent:cutter";
  real.agent = "cutter";
  applyOK(*e, "tl1", real);
  const Op last = insertOp(0, 5);
  const std::string lastLabel = Describe(*e->Get("tl1")->timeline, e->Src(), last);
  applyOK(*e, "tl1", requestOf({last}));
  auto h = *e->History("tl1", 0);
  ASSERT_EQ(h.steps.size(), 2u);
  EXPECT_EQ(h.steps[0].label, want);
  EXPECT_EQ(h.steps[0].by, "agent:cutter") << "the engine records who its caller says";
  EXPECT_EQ(h.steps[0].agent, "cutter");
  EXPECT_EQ(h.steps[1].label, lastLabel);
  EXPECT_EQ(h.steps[1].by, "you");
  // The first event in the queue belongs to the first real step, at revision 1, which confirms
  // again that the dry run before it published nothing.
  auto ev = sub.queue->TryNext();
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->type, "timeline");
  EXPECT_EQ(ev->rev, 1);
  EXPECT_EQ(ev->by, "agent:cutter");
  EXPECT_EQ(ev->label, want);
}

// A step's timeline is encoded once: the answer carries those bytes, the
// same as encoding the answer's record, and so do its files.
TEST(Request, OneEncodingFeedsTheAnswerAndTheFiles) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  applyOK(*e, "tl1", requestOf({insertOp(0, 50)}));
  // The order matters: redo needs the undo before it, and going back to 1 needs the step applied
  // before the loop to still be on the undo list.
  const std::vector<std::pair<const char*, std::function<errs::Result<Result>()>>> steps = {
      {"apply", [&] { return e->Apply("tl1", requestOf({insertOp(0, 10)})); }},
      {"undo", [&] { return e->Undo("tl1", ""); }},
      {"redo", [&] { return e->Redo("tl1", ""); }},
      {"back", [&] { return e->BackTo("tl1", 1, ""); }},
  };
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    auto r = step();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, Outcome::ok) << r->error;
    ASSERT_TRUE(r->timeline_json);
    EXPECT_EQ(*r->timeline_json, jsonform::toJSON(*r->timeline));
    Result encodedAgain = *r;
    // Without the carried bytes, toJSON has to encode the timeline record itself. Equal output
    // shows that the bytes can stand in for the record.
    encodedAgain.timeline_json.reset();
    EXPECT_EQ(toJSON(*r), toJSON(encodedAgain));
    EXPECT_EQ(slurp(d / "timelines/tl1.json"), jsonform::layOut(*r->timeline_json));
  }
}

// Ten-frame clips end to end over V1 and V2, some faded in or quieter.
Timeline tenFrameCut(int clips) {
  Timeline t;
  for (const char* tr : {"V1", "V2"})
    t.tracks.push_back(Track{.id = tr, .kind = "video", .name = tr});
  for (int i = 0; i < clips; ++i) {
    Clip& c = t.clips.emplace_back();
    c.id = "c" + std::to_string(i + 1);
    c.track = i % 3 ? "V1" : "V2";
    c.src = "s1";
    c.at = 10 * i;
    c.in = 5 * i;
    c.len = 10;
    if (i % 4 == 1) c.fade_in = 3;
    if (i % 5 == 2) c.gain = 0.5;
  }
  t.next = clips;
  return t;
}

// A step writes afresh only the clips it touched and takes every other
// clip's bytes from the step before: after every kind of step, and after a
// reopen, its files and answer are still the timeline encoded whole.
TEST(Request, EveryStepsFilesAreTheTimelineEncodedWhole) {
  TempDir d;
  const Timeline t = tenFrameCut(12);
  std::unique_ptr<Engine> e = openIn(d.path);
  // The quotes in the name have to be escaped in JSON, so the comparison covers text that is not
  // copied as it is.
  const std::string id = e->NewTimelineFrom("Cut <\"one\">", t)->id;
  const std::string folder = d.path + "/history/" + id + "/";

  auto apply = [&](std::vector<Op> ops) { return e->Apply(id, requestOf(std::move(ops))); };
  using Step = std::function<errs::Result<Result>()>;
  // The steps run in sequence on one timeline, each building on the state the last one left. The
  // bool says whether the step commits a new state of its own, whose history file is then checked
  // too.
  const std::vector<std::tuple<const char*, Step, bool>> steps = {
      {"move", [&] { return apply({{.op = "move", .clip = "c12", .at = 200}}); }, true},
      {"trim", [&] { return apply({{.op = "trim", .clip = "c2", .edge = "tail", .delta = -4}}); },
       true},
      {"split", [&] { return apply({{.op = "split", .at = 55}}); }, true},
      {"ripple delete", [&] { return apply({{.op = "delete", .clip = "c1", .ripple = true}}); },
       true},
      {"insert in the middle", [&] { return apply({insertOp(30, 8, 20)}); }, true},
      {"several",
       [&] {
         return apply({{.op = "move", .clip = "c7", .at = 300, .track = "V2"},
                       {.op = "set", .clip = "c3", .gain = 0.25},
                       {.op = "delete", .clip = "c9"}});
       },
       true},
      {"undo", [&] { return e->Undo(id, ""); }, false},
      {"undo again", [&] { return e->Undo(id, ""); }, false},
      {"redo", [&] { return e->Redo(id, ""); }, false},
      {"back", [&] { return e->BackTo(id, 2, ""); }, false},
      {"move after going back", [&] { return apply({{.op = "move", .clip = "c4", .at = 400}}); },
       true},
      {"rename",
       [&]() -> errs::Result<Result> {
         // Rename returns only a status, so an empty Result stands in for its answer. That has no
         // timeline_json, which skips the answer check below, but the timeline file is still
         // compared.
         if (errs::Status s = e->Rename(id, "Renamed"); !s) return s.error();
         return Result{};
       },
       false},
      {"reopen and undo",
       [&] {
         // The old engine is destroyed before the new one opens the same directory. A plain
         // assignment would have both alive at once. The undo that follows depends on the history
         // read back from disk.
         e.reset();
         e = openIn(d.path);
         return e->Undo(id, "");
       },
       false},
      {"move after the reopen", [&] { return apply({{.op = "move", .clip = "c5", .at = 500}}); },
       true},
  };
  for (const auto& [what, step, commits] : steps) {
    SCOPED_TRACE(what);
    auto r = step();
    ASSERT_TRUE(r) << r.error().message();
    // Encoded from the record in full, this is the reference that the answer, the timeline file
    // and the history state are all held against.
    const std::string whole = jsonform::toJSON(*e->Get(id)->timeline);
    if (r->timeline_json) {
      EXPECT_EQ(r->status, Outcome::ok) << r->error;
      EXPECT_EQ(*r->timeline_json, whole);
    }
    EXPECT_EQ(slurp(d.path + "/timelines/" + id + ".json"), jsonform::layOut(whole));
    if (!commits) continue;
    // The last undo entry names, in after, the state file the step just wrote. History states hold
    // the compact encoding as it is, whereas the file under timelines is laid out.
    diskHistory h;
    ASSERT_TRUE(jsonform::fromJSON(slurp(folder + "index.json"), h));
    ASSERT_FALSE(h.undo.empty());
    EXPECT_EQ(slurp(folder + h.undo.back().after), whole);
  }
}

// An answer that is not written (a dry run, an edit that goes into a
// proposal) takes the bytes of the clips it shares with the record last
// written: after every kind of step, each kind of edit tried dry answers
// the timeline encoded whole, and never a clip as an older record had it.
TEST(Request, EveryAnswersTimelineIsTheTimelineEncodedWhole) {
  TempDir d;
  std::unique_ptr<Engine> e = openIn(d.path);
  const std::string id = e->NewTimelineFrom("Cut", tenFrameCut(8))->id;

  auto apply = [&](std::vector<Op> ops) { return e->Apply(id, requestOf(std::move(ops))); };
  // Each step leaves a different last written record for the dry runs to share bytes with. The
  // first does nothing, so that the dry runs also start from a timeline that was just created.
  const std::vector<std::pair<const char*, std::function<errs::Result<Result>()>>> steps = {
      {"opened", [&] { return Result{}; }},
      {"move", [&] { return apply({moveOp("c8", 200)}); }},
      {"set", [&] { return apply({{.op = "set", .clip = "c3", .gain = 0.5}}); }},
      {"undo", [&] { return e->Undo(id, ""); }},
      {"redo", [&] { return e->Redo(id, ""); }},
      {"undo twice",
       [&] {
         (void)e->Undo(id, "");
         // The first undo's answer is dropped and only the second is checked. Both the move and
         // the set are in effect at this point, since the redo before restored the set.
         return e->Undo(id, "");
       }},
      {"a new step over the undone", [&] { return apply({moveOp("c7", 300)}); }},
      {"reopened",
       [&] {
         e.reset();
         e = openIn(d.path);
         return Result{};
       }},
  };
  // Every try is sent as a dry run, so none changes the record and each starts from the same
  // state, whatever ran before it. In the re-ordering case c1 leaves frame 0 first and c4 then
  // takes its place on V2.
  const std::vector<std::pair<const char*, std::vector<Op>>> tries = {
      {"a clip changed", {{.op = "set", .clip = "c3", .gain = 0.25}}},
      {"a clip added", {insertOp(25, 6, 40)}},
      {"a clip removed", {{.op = "delete", .clip = "c2"}}},
      {"a clip moved", {moveOp("c5", 400)}},
      {"clips re-ordered", {moveOp("c1", 500), moveOp("c4", 0)}},
      {"a clip to another track", {{.op = "move", .clip = "c6", .at = 600, .track = "V2"}}},
      {"a track added", {{.op = "track_add", .kind = "video"}}},
      {"a track changed", {{.op = "track_set", .track = "V2", .mute = true}}},
      {"the timeline's rate", {{.op = "timeline_set", .fps = 50}}},
  };
  for (const auto& [what, step] : steps) {
    auto r = step();
    ASSERT_TRUE(r) << what << ": " << r.error().message();
    // The step after the dry runs writes its files from the same kept bytes.
    EXPECT_EQ(slurp(d.path + "/timelines/" + id + ".json"),
              jsonform::layOut(jsonform::toJSON(*e->Get(id)->timeline)))
        << what;
    for (const auto& [edit, ops] : tries) {
      SCOPED_TRACE(std::string(what) + ", then " + edit);
      Request dry = requestOf(ops);
      dry.dry_run = true;
      const Result tried = applyOK(*e, id, dry);
      ASSERT_TRUE(tried.timeline && tried.timeline_json);
      EXPECT_EQ(*tried.timeline_json, jsonform::toJSON(*tried.timeline));
      Result encodedAgain = tried;
      encodedAgain.timeline_json.reset();
      EXPECT_EQ(toJSON(tried), toJSON(encodedAgain));
    }
  }
}

// Step n goes from state file n to state file n + 1, so neighbouring steps share a file. A file
// may be deleted only when no kept step names it as before or after.
TEST(Request, TheUndoListKeeps200AndDropsTheOrphanedStateFile) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  for (int i = 1; i <= 200; ++i) applyOK(*e, "tl1", requestOf({insertOp(10 * i, 10)}));
  // s1.json holds the empty timeline: the before of step 1 only.
  ASSERT_TRUE(there(d / "history/tl1/s1.json"));
  ASSERT_TRUE(there(d / "history/tl1/s2.json"));
  // Step 201 pushes step 1 off the list. That frees s1, while s2 stays because step 2 starts from
  // it. What is left is s2 to s202, the 201 files counted below.
  applyOK(*e, "tl1", requestOf({insertOp(2010, 10)}));
  EXPECT_FALSE(there(d / "history/tl1/s1.json")) << "no step names the dropped before any more";
  EXPECT_TRUE(there(d / "history/tl1/s2.json")) << "the oldest kept step's before";
  int files = 0;
  // Temporary names hold the files kept to be written over.
  for (const auto& f : std::filesystem::directory_iterator(d / "history/tl1"))
    files += f.path().filename() != "index.json" && !f.path().filename().string().starts_with(".");
  EXPECT_EQ(files, 201) << "one state file per kept step and the current timeline";

  auto h = *e->History("tl1", 0);
  // The log has its own, larger bound and still lists all 201 steps, although only 200 of them can
  // be undone.
  EXPECT_EQ(h.steps.size(), 201u);
  EXPECT_EQ(h.back.front(), 2) << "revision 1 fell off the undo list";
  EXPECT_EQ(e->BackTo("tl1", 1, "")->error, "revision 1 is no longer kept");
  // Exactly 200 undos succeed and the next has nothing to work on. Step 1 can no longer be undone,
  // so its clip remains.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
  EXPECT_EQ(e->Undo("tl1", "")->error, "nothing to undo");
  EXPECT_EQ(e->Get("tl1")->timeline->clips.size(), 1u) << "back to the oldest kept before";
}

TEST(Request, TheLogKeeps500) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  applyOK(*e, "tl1", requestOf({insertOp(0, 10)}));
  // One insert and 500 moves make 501 steps, one more than the log holds, so revision 1 drops out.
  // Odd turns move c1 to 20 and even turns to 0. The very first move puts the clip where it
  // already is and still counts as a step.
  for (int i = 2; i <= 501; ++i)
    applyOK(*e, "tl1", requestOf({moveOp("c1", i % 2 * 20)}, 0, "Move"));
  auto h = *e->History("tl1", 0);
  ASSERT_EQ(h.steps.size(), 500u);
  EXPECT_EQ(h.steps.front().rev, 2);
  EXPECT_EQ(h.steps.back().rev, 501);
}

TEST(Request, TheFirstFootageSetsTheRate) {
  TempDir d;
  Project p = projectOf();
  p.fps_from_footage = true;
  Source thirty = p.sources[0];
  thirty.id = "s30";
  thirty.fps = 30;
  p.sources.push_back(thirty);
  auto e = openIn(d.path, p);
  // Both timelines start at 24, which differs from the footage rates of 25 and 30, so any rate
  // taken from footage shows.
  ASSERT_TRUE(e->NewTimelineAs("Main", "", 0, 0, 24));
  ASSERT_TRUE(e->NewTimelineAs("Mixed", "", 0, 0, 24));

  Result r = applyOK(*e, "tl1", requestOf({insertOp(0, 50)}, 0, "Cut in"));
  EXPECT_EQ(r.timeline->fps, 25);
  auto h = *e->History("tl1", 0);
  // The request had one op. The engine adds the timeline_set to the same step, so the logged step
  // holds the rate change together with the insert that caused it.
  ASSERT_EQ(h.steps[0].ops.size(), 2u);
  EXPECT_EQ(h.steps[0].ops[1].op, "timeline_set");
  EXPECT_EQ(h.steps[0].ops[1].fps, 25);
  EXPECT_TRUE(there(d / "snapshots/tl1/0.json")) << "a rate change is a snapshot command";
  r = applyOK(*e, "tl1", requestOf({insertOp(0, 10, 0, "s30")}));
  EXPECT_EQ(r.timeline->fps, 25) << "the rate was fixed by earlier footage";

  // Both rates arrive in the first request, so neither wins. The step keeps its two inserts and no
  // timeline_set is added.
  r = applyOK(*e, "tl2", requestOf({insertOp(0, 50), insertOp(0, 10, 0, "s30")}));
  EXPECT_EQ(r.timeline->fps, 24) << "footage of two rates sets nothing";
  EXPECT_EQ(e->History("tl2", 0)->steps[0].ops.size(), 2u);
}

// A timeline its caller made off the lock lands as made only on the record
// and sources it was made from; after an edit or a source change meanwhile
// the ops are applied again to what is current, so neither is lost.
TEST(Request, AMadeTimelineLandsOnlyOverWhatItWasMadeFrom) {
  struct Case {
    const char* name;
    std::function<void(Engine&)> meanwhile;
    bool landsAsMade;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Engine&) {}, true},
      {"an edit", [](Engine& e) { applyOK(e, "tl1", requestOf({insertOp(400, 10)})); }, false},
      {"a source",
       [](Engine& e) {
         e.AddSources(Bin{.id = "media", .name = "Media"},
                      {Source{.id = "s9", .name = "later", .frames = 100, .fps = 25}});
       },
       false},
  };
  for (const Case& c : cases) {
    // Each case gets its own engine, so the edit or source from one cannot affect the next.
    AtFive f;
    Engine& e = *f.e;
    const std::vector<Op> ops = {insertOp(300, 10)};
    // Base and sources are taken before anything else happens and are handed to ApplyMade
    // unchanged, since they are what it compares with the current state.
    const auto base = e.Get("tl1")->timeline;
    const Sources sources = e.Src();
    Applied made = Apply(sources, *base, ops);
    ASSERT_TRUE(made) << c.name;
    // A mark the ops do not make shows which timeline landed.
    made.timeline().name = "As made";
    // Has to run between making the timeline and handing it in, as that is the gap under test.
    c.meanwhile(e);
    auto r = e.ApplyMade("tl1", requestOf(ops), base, sources, std::move(made.timeline()));
    ASSERT_TRUE(r) << c.name;
    ASSERT_EQ(r->status, Outcome::ok) << c.name << ": " << r->error;
    auto now = e.Get("tl1");
    EXPECT_EQ(now->timeline->name == "As made", c.landsAsMade) << c.name;
    const auto& clips = now->timeline->clips;
    // Only these ops place a clip at 300; the others are at 0, 120 to 150, and 400. A count of one
    // shows that the insert was neither lost nor applied twice.
    EXPECT_EQ(std::count_if(clips.begin(), clips.end(), [](const Clip& k) { return k.at == 300; }),
              1)
        << c.name;
    // Five clips from AtFive and the one inserted give 6. The edit made meanwhile adds another,
    // giving 7, which would be missing if the made timeline had simply replaced the current one.
    const size_t meanwhile = std::string(c.name) == "an edit" ? 1 : 0;
    EXPECT_EQ(clips.size(), base->clips.size() + 1 + meanwhile) << c.name << ": the clips kept";
    auto h = e.History("tl1", 0);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->steps.back().ops.size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace tulvo::engine
