/*
 * Pins the engine's word tables, patterns and small lookups to exact values, so a changed entry,
 * count or order shows up as a failing test. Most tests run a local list of cases through one
 * function and stream the input into the failure message. Looks are also checked against the font,
 * title and box tables, so a word renamed there has to be renamed in the looks too. The tables are
 * only read; the one state changed is the function behind FontFound, which its test replaces and
 * then sets to accept everything again.
 */
#include "internal/engine/model/vocab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/lifecycle/machine.h"

namespace tulvo::engine {
namespace {

using ::testing::ElementsAre;

// Linear search by equality, for the tables that are plain sequences; the map-like ones are asked
// through their own contains member.
template <class List>
bool contains(const List& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The sizes are written out by hand, so adding or dropping an entry means changing its number
// here. Since the loop uses EXPECT, one run reports every table that is off.
TEST(Vocab, TablesHoldEveryEntry) {
  struct Case {
    const char* table;
    std::size_t size;
    std::size_t want;
  };
  const Case cases[] = {
      {"Aspects", Aspects.size(), 7},
      {"Eases", Eases.size(), 6},
      {"Blends", Blends.size(), 10},
      {"Animatable", Animatable.size(), 28},
      {"pinKeys", pinKeys.size(), 8},
      {"TitleIns", TitleIns.size(), 12},
      {"TitleOuts", TitleOuts.size(), 8},
      {"Emphases", Emphases.size(), 4},
      {"Boxes", Boxes.size(), 4},
      {"NodeModes", NodeModes.size(), 3},
      {"Mattes", Mattes.size(), 5},
      {"MotionSizes", MotionSizes.size(), 2},
      {"FastChecks", FastChecks.size(), 14},
      {"FXKinds", FXKinds.size(), 28},
      {"Transitions", Transitions.size(), 10},
      {"Motions", Motions.size(), 11},
      {"AudioFXKinds", AudioFXKinds().size(), 12},
      {"BriefKinds", BriefKinds().size(), 6},
      {"filterLimits", filterLimits().size(), 2},
      {"Looks", Looks().size(), 17},
      {"LookDocs", LookDocs().size(), 17},
      {"Fonts", Fonts().size(), 28},
  };
  for (const Case& c : cases) EXPECT_EQ(c.size, c.want) << c.table;
}

TEST(Vocab, KindTablesKeepTheirOrderAndDocs) {
  EXPECT_EQ(FXKinds.front().Kind, "blur");
  // Checks a place in the middle: an entry moved from behind "steps" to before it would leave the
  // count of 28 and both ends as they were, but shift this index.
  EXPECT_EQ(FXKinds[18].Kind, "steps");
  EXPECT_EQ(FXKinds.back().Kind, "fill_blur");
  EXPECT_EQ(Transitions.front().Kind, "dissolve");
  EXPECT_EQ(Transitions.back().Kind, "dip");
  EXPECT_EQ(Motions.back().Kind, "ken_burns");
  // The braced list compiles only while the three tables have the same type.
  for (auto table : {FXKinds, Transitions, Motions})
    for (const KindDoc& k : table) EXPECT_FALSE(k.Doc.empty()) << k.Kind;
  EXPECT_EQ(FXKinds[0].Doc, "softens the picture; amount 1 is a blur of 5 % of the frame's height");
  EXPECT_EQ(BriefKinds().at("frame"),
            "the timeline's frame shape (aspect, as 9:16) and rate (fps)");
}

TEST(Vocab, DocListJoinsKindsAndDocs) {
  const KindDoc two[] = {{"a", "first"}, {"b", "second"}};
  // No entries give an empty string. The single-entry case below shows that "; " goes between
  // entries and not after each one.
  EXPECT_EQ(DocList({}), "");
  EXPECT_EQ(DocList(std::span(two, 1)), "a (first)");
  EXPECT_EQ(DocList(two), "a (first); b (second)");
}

TEST(Vocab, LooksAreWholeTitleStyles) {
  // Equal sizes, together with the lookup of each name below, show that both maps hold the same
  // names. The lookup alone would miss a doc that has no look.
  ASSERT_EQ(Looks().size(), LookDocs().size());
  for (const auto& [name, t] : Looks()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(LookDocs().contains(name));
    // A look carries no words of its own and names no other look, so both fields have to stay
    // empty.
    EXPECT_EQ(t.text, "");
    EXPECT_EQ(t.look, "");
    EXPECT_TRUE(Fonts().contains(t.font)) << t.font;
    EXPECT_TRUE(contains(TitleIns, t.in)) << t.in;
    // An exit and an emphasis may be left empty; a font, an entrance and a box have to be words of
    // their tables.
    EXPECT_TRUE(t.out.empty() || contains(TitleOuts, t.out)) << t.out;
    EXPECT_TRUE(t.emphasis.empty() || contains(Emphases, t.emphasis)) << t.emphasis;
    EXPECT_TRUE(contains(Boxes, t.box)) << t.box;
    EXPECT_GT(t.size, 0);
  }

  const Title& impact = Looks().at("impact");
  // Compared exactly, with no tolerance, which works for a value written as a literal but would be
  // brittle for a computed one.
  EXPECT_EQ(impact.size, 0.14);
  EXPECT_TRUE(impact.shadow_hard);
  EXPECT_TRUE(impact.upper);
  EXPECT_EQ(impact.out, "zoom");
  EXPECT_EQ(impact.out_len, 3);
  EXPECT_EQ(impact.emphasis, "shake");

  const Title& lower = Looks().at("lower_third");
  EXPECT_EQ(lower.x, 0.08);
  EXPECT_EQ(lower.align, "left");
  EXPECT_EQ(lower.box, "block");
  EXPECT_EQ(lower.box_opacity, 0.55);
  EXPECT_EQ(lower.stagger, 4);
  EXPECT_FALSE(lower.upper);

  const Title& karaoke = Looks().at("karaoke");
  EXPECT_TRUE(karaoke.karaoke);
  EXPECT_EQ(karaoke.highlight, "#3dff7a");
  EXPECT_EQ(karaoke.stagger, 0);

  EXPECT_EQ(Looks().at("outline").color, "none");
  EXPECT_EQ(LookDocs().at("marker"), "hand-written marker typing on: personal, vlogs, notes");
}

TEST(Vocab, FontsAndLimits) {
  EXPECT_EQ(Fonts().at("inter-regular"), "Inter Regular: clean sans for subtitles and body text");
  // This doc is the bare name with no ": description" after it, so code that splits a font's doc
  // at the colon has to cope with there being none.
  EXPECT_EQ(Fonts().at("inter-medium"), "Inter Medium");
  EXPECT_TRUE(Fonts().contains("space-grotesk-bold"));
  EXPECT_TRUE(AudioFXKinds().contains("deess"));
  EXPECT_FALSE(AudioFXKinds().contains("chorus"));
  // ElementsAre fixes the order and the number of the refused options, not just their presence.
  EXPECT_THAT(filterLimits().at("curves").refused, ElementsAre("psfile", "plot"));
  EXPECT_EQ(filterLimits().at("selectivecolor").by_place, 1);
  // A filter without limits has no entry at all, so look it up with contains or find; at would
  // throw.
  EXPECT_FALSE(filterLimits().contains("scale"));
}

TEST(Vocab, FontTestIsReplaceable) {
  // Holds only while no earlier test in the same process has left a stricter function in place.
  EXPECT_TRUE(FontFound("user:Anything At All"));
  SetFontFound([](std::string_view font) { return font == "user:Brand"; });
  EXPECT_TRUE(FontFound("user:Brand"));
  EXPECT_FALSE(FontFound("user:Other"));
  // The replacement outlives this test, so a function that accepts every font is put in for
  // whatever runs next.
  SetFontFound([](std::string_view) { return true; });
}

TEST(Vocab, Patterns) {
  struct Case {
    // Held by reference because an RE2 object can't be copied.
    const RE2& re;
    std::string text;
    bool match;
  };
  // The long strings sit on both sides of a limit: an id of 64 characters passes and 65 fails,
  // while a motion name passes at 1 + 79 = 80 and fails at 81.
  const Case cases[] = {
      {idRe(), "tl1", true},
      {idRe(), "a_B-9", true},
      {idRe(), std::string(64, 'x'), true},
      {idRe(), std::string(65, 'x'), false},
      {idRe(), "", false},
      {idRe(), "../x", false},
      {idRe(), "a b", false},
      {maskKeyRe(), "mask0.x", true},
      {maskKeyRe(), "mask12.feather", true},
      {maskKeyRe(), "mask3.opacity", true},
      {maskKeyRe(), "mask.x", false},
      {maskKeyRe(), "mask1.scale", false},
      {maskKeyRe(), "mask1.x\n", false},
      {motionName(), "Lower third 2.v1", true},
      {motionName(), "a" + std::string(79, '-'), true},
      {motionName(), "a" + std::string(80, '-'), false},
      {motionName(), " lead", false},
      {motionName(), "a/b", false},
  };
  // PartialMatch looks for a match anywhere in the text, so the patterns have to anchor both ends
  // themselves. Without that, "../x" would pass on its x, and "mask1.x\n" on the part before the
  // line break.
  for (const Case& c : cases) EXPECT_EQ(RE2::PartialMatch(c.text, c.re), c.match) << c.text;
}

TEST(Vocab, ProposalStatus) {
  struct Case {
    const char* status;
    bool live, kept;
  };
  // The two tests are not opposites: "discarded", an empty status and the capitalised "Open" are
  // neither live nor kept, while "undone" still counts as kept.
  const Case cases[] = {{"open", true, false},   {"stale", true, false},      {"kept", false, true},
                        {"undone", false, true}, {"discarded", false, false}, {"", false, false},
                        {"Open", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsLive(c.status), c.live) << c.status;
    EXPECT_EQ(IsKept(c.status), c.kept) << c.status;
  }

  const auto all = lifecycle::All();
  auto it = std::find_if(all.begin(), all.end(),
                         [](const lifecycle::Info& i) { return i.name == "proposal"; });
  // Stops the test here if there is no such machine, since the lines below dereference the
  // iterator.
  ASSERT_NE(it, all.end());
  EXPECT_EQ(it->field, "status");
  std::vector<std::string> ids;
  for (const auto& s : it->states) ids.push_back(s.id);
  EXPECT_THAT(ids, ElementsAre("open", "stale", "kept", "undone", "discarded"));
  EXPECT_TRUE(it->states.back().final);
  // An open proposal can't go straight to "undone"; the next check shows that step is allowed from
  // "kept".
  EXPECT_THAT(it->states[0].to, ElementsAre("stale", "kept", "discarded"));
  EXPECT_TRUE(ProposalStates().Can("kept", "undone"));
  EXPECT_FALSE(ProposalStates().Can("discarded", "open"));
}

TEST(Vocab, AspectRatio) {
  struct Case {
    const char* aspect;
    double want;
  };
  // Zero stands for "no such ratio", so callers have to test for it before dividing. "16:10" gives
  // 0 although both numbers are readable, so being well formed is not enough. A trailing space or
  // a third number is refused as well, while 9:16 gives 9 / 16 = 0.5625.
  const Case cases[] = {{"16:10", 0},   {"4:5", 0.8}, {"2.39:1", 2.39}, {"9:16", 0.5625},
                        {"sixteen", 0}, {"", 0},      {"16:9 ", 0},     {"4:3:1", 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(AspectRatio(c.aspect), c.want) << c.aspect;
}

TEST(Vocab, FrameOfListedAspects) {
  struct Case {
    const char* aspect;
    const char* size;
    FrameSize want;
  };
  // An empty size and the capitalised "4K" both give the 1080p frame, as size words are
  // case-sensitive. For 2.39:1, 1920 / 2.39 is about 803.3 and the height is the even 804. The 4k
  // height is twice that, 1608, and not 3840 / 2.39, which is about 1606.7.
  const Case cases[] = {
      {"16:9", "1080p", {1920, 1080}}, {"16:9", "4k", {3840, 2160}},
      {"9:16", "", {1080, 1920}},      {"9:16", "4k", {2160, 3840}},
      {"1:1", "1080p", {1080, 1080}},  {"4:3", "1080p", {1440, 1080}},
      {"4:5", "1080p", {1080, 1350}},  {"2.39:1", "1080p", {1920, 804}},
      {"2.39:1", "4k", {3840, 1608}},  {"2:1", "1080p", {1920, 960}},
      {"2:1", "4k", {3840, 1920}},     {"4:3", "4K", {1440, 1080}},
  };
  for (const Case& c : cases) {
    auto got = FrameOf(c.aspect, c.size);
    ASSERT_TRUE(got.ok()) << c.aspect;
    EXPECT_EQ(*got, c.want) << c.aspect << " at " << c.size;
  }
}

TEST(Vocab, FrameOfUnlistedAspectNamesTheList) {
  auto got = FrameOf("3:2", "1080p");
  ASSERT_FALSE(got.ok());
  // The whole message is compared, so a new aspect, or another order of the list, changes this
  // text too.
  EXPECT_EQ(got.error().message(),
            "no aspect \"3:2\": it is one of 16:9, 9:16, 1:1, 4:3, 4:5, 2.39:1, 2:1");
}

}  // namespace
}  // namespace tulvo::engine
