/*
 * Follows a brief, the list of things a cut must fulfil, through its stages. ValidBrief refuses
 * bad items and tidies good ones in place, CheckBrief judges items against the sources and a
 * timeline, and BriefSummary counts the outcome. The last test goes through the engine, where a
 * brief is set on a proposal: notes wait to be marked by the caller, while other kinds are judged
 * from the cut. Error and found texts are compared exactly.
 */
#include "internal/engine/checks/brief.h"

#include <gtest/gtest.h>

#include "internal/engine/session/proposal_fixture_test.h"

namespace tulvo::engine::testing {
namespace {

// An item with nothing but its kind, which is enough to set off the "needs" errors.
BriefItem item(std::string kind) {
  BriefItem b;
  b.kind = std::move(kind);
  return b;
}

TEST(ValidBrief, RefusesWithTheItemsNumber) {
  // Builds an item inside an expression: set receives a fresh BriefItem by reference and fills in
  // what the case is about.
  auto with = [](auto set) {
    BriefItem b;
    set(b);
    return b;
  };
  const struct {
    BriefItem b;
    std::string err;
  } cases[] = {
      {item("Length"),
       R"(brief item 1: no kind "Length" (length, frame, says, uses, order or note))"},
      {with([](BriefItem& b) {
         b.kind = "note";
         b.text = "  ";
       }),
       "brief item 1: a note needs its text"},
      {with([](BriefItem& b) {
         b.kind = "says";
         // Not blank, but punctuation holds no words to listen for, so it counts as missing.
         b.words = "!?";
       }),
       "brief item 1: says needs the words"},
      {item("uses"), "brief item 1: uses needs a src"},
      {item("frame"), "brief item 1: frame needs an aspect (as 9:16) or fps"},
      {with([](BriefItem& b) {
         b.kind = "frame";
         // The error quotes "wide": the aspect is trimmed and lowered before it is judged, and the
         // message shows the tidied form.
         b.aspect = " Wide ";
       }),
       R"(brief item 1: aspect "wide" is not a shape like 9:16)"},
      {with([](BriefItem& b) {
         b.kind = "frame";
         // Reads as a shape but has no height, so no ratio can come of it.
         b.aspect = "16:0";
       }),
       R"(brief item 1: aspect "16:0" is not a shape like 9:16)"},
      {with([](BriefItem& b) {
         b.kind = "order";
         b.srcs = {"s1"};
       }),
       "brief item 1: order needs two srcs or more"},
      {item("length"), "brief item 1: length needs seconds, or min and max"},
      {with([](BriefItem& b) {
         b.kind = "length";
         b.min = 12;
         b.max = 10;
       }),
       "brief item 1: min is more than max"},
  };
  for (const auto& c : cases) {
    // ValidBrief writes to the list it gets, so each case is copied into a list of its own. That
    // is also why the expected number is 1 throughout.
    std::vector<BriefItem> list{c.b};
    auto s = ValidBrief(list);
    ASSERT_FALSE(s) << c.err;
    EXPECT_EQ(s.error().message(), c.err);
  }
  // Exactly the limit, so it passes. The items also show the tidying: text is trimmed, and a state
  // sent by the caller is put back to "open".
  std::vector<BriefItem> forty(40, with([](BriefItem& b) {
                                 b.kind = "note";
                                 b.text = " x ";
                                 b.state = "done";
                               }));
  ASSERT_TRUE(ValidBrief(forty));
  EXPECT_EQ(forty[0].text, "x");
  EXPECT_EQ(forty[0].state, "open");
  // The 41st item refuses the whole brief, with no item number in the message.
  forty.push_back(forty[0]);
  EXPECT_EQ(ValidBrief(forty).error().message(), "a brief holds at most 40 items");
  std::vector<BriefItem> none;
  EXPECT_TRUE(ValidBrief(none));
}

TEST(AspectOf, Shapes) {
  // The x may be upper case, a slash may have spaces round it, and a bare ratio works too. 1.7778
  // is about 0.00002 off 16/9, well inside the tolerance.
  for (const char* ok : {"16:9", "16X9", "16 / 9", "1.7778"})
    EXPECT_NEAR(*aspectOf(ok), 16.0 / 9, 1e-3) << ok;
}

TEST(SayWords, LowersAndTrimsApostrophes) {
  // An apostrophe within a word belongs to it, while those round 'Mary' are quotes and go.
  EXPECT_EQ(sayWords("Don't stop, 'Mary'!"), (std::vector<std::string>{"don't", "stop", "mary"}));
  EXPECT_EQ(sayWords("café au lait"), (std::vector<std::string>{"café", "au", "lait"}));
}

class BriefCheck : public ::testing::Test {
 protected:
  // s1 has a name and two transcript lines, at frames 0 to 100 and 200 to 300; s2 has neither, so
  // found texts call it by its id. The frame is an exact 9:16 at 25 fps, with one picture and one
  // sound track.
  void SetUp() override {
    Source a;
    a.id = "s1";
    a.name = "interview";
    a.frames = 1000;
    a.fps = 25;
    Line l;
    l.in = 0;
    l.out = 100;
    l.text = "See you soon!";
    Line far;
    far.in = 200;
    far.out = 300;
    far.text = "later then";
    a.lines = {l, far};
    Source b;
    b.id = "s2";
    b.frames = 1000;
    b.fps = 25;
    Sources::Map m{{"s1", a}, {"s2", b}};
    src = Sources(std::move(m));
    t.fps = 25;
    t.w = 1080;
    t.h = 1920;
    t.tracks = {Track{.id = "V1", .kind = "video"}, Track{.id = "A1", .kind = "audio"}};
  }

  // at is the place on the timeline, in the place in the source, and len the length, counted in
  // frames.
  Clip clipOf(std::string id, std::string s, std::string track, int64_t at, int64_t in,
              int64_t len) {
    Clip c;
    c.id = std::move(id);
    c.src = std::move(s);
    c.track = std::move(track);
    c.at = at;
    c.in = in;
    c.len = len;
    return c;
  }

  // Judges one item against src and t as they are at the call, so a test can edit t and ask again.
  // b is a copy; the caller's item stays unjudged.
  BriefItem checked(BriefItem b) { return CheckBrief(src, &t, {b}).at(0); }

  Sources src;
  Timeline t;
};

TEST_F(BriefCheck, FrameLengthUsesAndOrder) {
  // c1 ends at frame 750, which at 25 fps is the 30.0 s expected below; the short sound clip
  // doesn't lengthen the cut.
  t.clips = {clipOf("c1", "s1", "V1", 0, 0, 750), clipOf("c2", "s2", "A1", 0, 0, 10)};
  BriefItem frame = item("frame");
  frame.aspect = "9:16";
  frame.fps = 25;
  BriefItem f = checked(frame);
  EXPECT_EQ(f.state, "met");
  EXPECT_EQ(f.found, "1080\u00d71920 at 25 fps");
  EXPECT_EQ(f.text, "Frame 9:16 at 25 fps");
  // 1080 by 1900 is 0.568 against 0.5625 for 9:16, about 1% off, and that is already too far.
  t.h = 1900;
  EXPECT_EQ(checked(frame).state, "missed");

  BriefItem len = item("length");
  len.seconds = 30;
  EXPECT_EQ(checked(len).state, "met");
  EXPECT_EQ(checked(len).found, "runs 30.0 s");
  t.clips.edit(0).len = 763;  // 30.52 s
  EXPECT_EQ(checked(len).state, "missed");
  BriefItem atLeast = item("length");
  // With only min set there is no upper bound, so 30.52 s meets it.
  atLeast.min = 20;
  EXPECT_EQ(checked(atLeast).state, "met");

  BriefItem uses = item("uses");
  uses.src = "s2";
  // A clip on a sound track counts as use of its source; switched off, as below, it no longer
  // does.
  EXPECT_EQ(checked(uses).found, "1 clip of s2");
  EXPECT_EQ(checked(uses).state, "met");
  t.clips.edit(1).off = true;
  EXPECT_EQ(checked(uses).state, "missed");

  BriefItem order = item("order");
  order.srcs = {"s1", "s2"};
  BriefItem o = checked(order);
  EXPECT_EQ(o.state, "missed");
  EXPECT_EQ(o.found, "s2 not on the picture tracks");
  // Replaces the whole clip, which also drops the off flag set above. s2 now starts on the picture
  // track at 800, after s1 at 0.
  t.clips.edit(1) = clipOf("c2", "s2", "V1", 800, 0, 10);
  o = checked(order);
  EXPECT_EQ(o.state, "met");
  EXPECT_EQ(o.found, "first seen as interview, then s2");
  EXPECT_EQ(o.hint, "first seen at frames [0 800]");
}

TEST_F(BriefCheck, SaysCountsAPassageOnceAndInOrder) {
  BriefItem says = item("says");
  says.words = "See you soon!";
  // Picture and sound of one passage, linked: its three words must be heard once, not twice.
  t.clips = {clipOf("c1", "s1", "V1", 0, 0, 100), clipOf("c2", "s1", "A1", 0, 0, 100)};
  t.clips.edit(1).link = t.clips.edit(0).link = "l1";
  EXPECT_EQ(heardWords(src, t), (std::vector<std::string>{"see", "you", "soon"}));
  EXPECT_EQ(checked(says).state, "met");
  EXPECT_EQ(checked(says).found, "heard in the cut");

  // Timed words: see you, then the later line, then soon.
  Source s = *src.find("s1");
  s.lines[0].words = {{.in = 0, .out = 10, .text = "See"},
                      {.in = 10, .out = 20, .text = "you"},
                      {.in = 80, .out = 90, .text = "soon!"}};
  // The changed source is a copy, so the collection is built anew around it.
  src = Sources(Sources::Map{{"s1", s}});
  // c1 plays source frames 0 to 30, which hold "See" and "you"; c3 plays 70 to 100, which hold
  // "soon!". Between them c2 plays 200 to 250, half of a line without timed words, and still
  // brings in both its words. The three words are all heard, but not in a row, so says is missed.
  t.clips = {clipOf("c1", "s1", "V1", 0, 0, 30), clipOf("c2", "s1", "V1", 30, 200, 50),
             clipOf("c3", "s1", "V1", 80, 70, 30)};
  EXPECT_EQ(heardWords(src, t), (std::vector<std::string>{"see", "you", "later", "then", "soon"}));
  BriefItem missed = checked(says);
  EXPECT_EQ(missed.state, "missed");
  EXPECT_EQ(missed.hint, "only words with a transcript count: media.transcribe or media.subtitles");
}

TEST(BriefSummary, CountsAndLists) {
  // An empty brief has no summary at all, rather than one that counts 0 of 0.
  EXPECT_FALSE(BriefSummary({}));
  BriefItem met{.kind = "uses", .text = "Uses a", .state = "met"};
  BriefItem missed{.kind = "note",
                   .text = "Warm",
                   .state = "missed",
                   .found = "f",
                   .hint = "h",
                   .note = "too cold"};
  BriefItem open{.kind = "note", .text = "Calm", .state = "open"};
  auto s = BriefSummary({met, missed, open});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->met, 1);
  // Counts the open note too: an unmarked item is not met, and it is listed apart from the missed
  // ones.
  EXPECT_EQ(s->of, 3);
  EXPECT_EQ(s->missed, std::vector<std::string>{"Warm: ftoo cold; h"});
  EXPECT_EQ(s->not_marked, std::vector<std::string>{"Calm"});
}

TEST_F(ProposalTest, SetAndMarkTheBrief) {
  Proposal p = begin({});
  BriefItem note{.kind = "note", .text = "Keep it warm", .state = "done"};
  // The number sent is ignored: items are numbered by their place, so this one becomes 2. It is
  // judged as soon as it is set, while the note starts open whatever state it came with.
  BriefItem len{.item = 7, .kind = "length", .min = 1};
  auto set = e->SetBrief(p.id, {note, len});
  ASSERT_TRUE(set) << set.error().message();
  ASSERT_EQ(set->brief.size(), 2u);
  EXPECT_EQ(set->brief[0].item, 1);
  EXPECT_EQ(set->brief[0].state, "open");
  EXPECT_EQ(set->brief[1].item, 2);
  EXPECT_EQ(set->brief[1].state, "met");
  // An empty id doesn't fall back on p, though p is open.
  EXPECT_EQ(e->SetBrief("", {}).error().message(), "no open proposal to write the brief on");
  EXPECT_EQ(e->SetBrief("p9", {}).error().message(), "no proposal p9");

  EXPECT_EQ(e->MarkBrief(p.id, {{.item = 2, .state = "met", .note = "x"}}).error().message(),
            "item 2 (Runs 1 to 0 s) is checked by the editor itself, so it isn't marked; its "
            "notes are items 1 (Keep it warm)");
  EXPECT_EQ(
      e->MarkBrief(p.id, {{.item = 3, .state = "met"}}).error().message(),
      "the brief has no item 3: items count from 1, and its notes are items 1 (Keep it warm)");
  // A note and a why of blanks only count as no reason given.
  EXPECT_EQ(
      e->MarkBrief(p.id, {{.item = 1, .state = "met", .note = " ", .why = " "}}).error().message(),
      "say why item 1 is met");
  // A bad second mark leaves the first unmade.
  EXPECT_FALSE(e->MarkBrief(p.id, {{.item = 1, .state = "met", .note = "ok"},
                                   {.item = 1, .state = "done", .note = "no"}}));
  EXPECT_EQ(e->Proposal(p.id)->brief[0].state, "open");
  // why serves where note is left out, and is stored trimmed as the item's note.
  auto marked = e->MarkBrief(p.id, {{.item = 1, .state = "missed", .why = " too cold "}});
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->brief[0].note, "too cold");

  // Laid again after a live change, the checked items follow the cut.
  applyOK(*e, tl, requestOf({deleteOp(first)}));
  // Item 1 is the note marked above; its mark is still there after the live timeline has changed.
  EXPECT_EQ(e->Proposal(p.id)->brief[0].state, "missed");
  ASSERT_TRUE(e->Discard(p.id, ""));
  // A discarded proposal is still known by its id, so the refusal differs from the one for p9.
  EXPECT_EQ(e->SetBrief(p.id, {}).error().message(),
            "the proposal is discarded: a brief goes on an open one");
}

}  // namespace
}  // namespace tulvo::engine::testing
