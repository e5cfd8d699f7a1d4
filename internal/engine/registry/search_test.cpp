/*
 * Checks search from the bottom up: the word tables, one op's record and its scores, the cutting
 * of a query, then the ranking. The ranking tests run searchIn over small lists of ops built here
 * and not registered, so the expected sums can be worked out by hand from their texts. The
 * SearchOps tests run against the live registry instead, and one of them changes it and has to put
 * it back. Rewording a fixture op can shift scores in several tests.
 */
#include "internal/engine/registry/search.h"

#include <algorithm>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/registry/keywords.h"

namespace tulvo::registry {
namespace {

using ::testing::ElementsAre;
using Words = std::vector<std::string>;

Param param(std::string name, std::string type, std::string doc,
            std::vector<std::string> words = {}, std::vector<Param> fields = {}) {
  Param p;
  p.Name = std::move(name);
  p.Type = std::move(type);
  p.Doc = std::move(doc);
  p.Enum = std::move(words);
  p.Fields = std::move(fields);
  return p;
}

OpRef op(std::string name, std::string summary, Words keywords, std::vector<Param> params = {},
         std::string doc = "") {
  OpDef o;
  o.Name = std::move(name);
  // Read from o.Name because name has been moved from by now. Without a dot find gives npos and
  // the whole name becomes the domain.
  o.Domain = o.Name.substr(0, o.Name.find('.'));
  o.Summary = std::move(summary);
  o.Keywords = std::move(keywords);
  o.Doc = std::move(doc);
  if (!params.empty()) o.Params = std::move(params);
  return std::make_shared<const OpDef>(std::move(o));
}

const Param kClip =
    param("clip", "clip", "The clip's id, as inspect gives it after the clip's name");

// Compared word for word, order included, with the retime.speed row of everydayWords in the first
// test, so this copy cannot drift from the table unnoticed. kRampWords is tied to its row in the
// same way.
const Words kSpeedWords{"slow",      "slower",       "slow motion",  "slomo",
                        "fast",      "faster",       "fast forward", "speed up",
                        "slow down", "reverse",      "backwards",    "rewind",
                        "timelapse", "time stretch", "playback rate"};
const Words kRampWords{"speed ramp", "velocity", "slow motion", "time remap", "slow", "fast"};

OpRef retimeSpeed() {
  return op("retime.speed",
            "Play a clip faster, slower or backwards; it keeps its length and uses more or fewer "
            "source frames, or with fit it keeps its frames and its length follows the speed, "
            "what comes after on its track moving with its end",
            kSpeedWords,
            {kClip, param("speed", "number", "1 real time, 0.5 half, 2 double, below 0 backwards"),
             param("fit", "bool",
                   "Keep the frames the clip shows and change its length instead (2 halves it), "
                   "as a phone editor does")});
}

// The fixture with nested params: keys carries three fields of its own, which is what the
// depth-first test needs.
OpRef retimeRamp() {
  const std::vector<Param> keyFields{param("f", "int", "Frames from the clip's start"),
                                     param("v", "number", "The value"),
                                     param("ease", "enum", "How it moves to the next key",
                                           {"linear", "in", "out", "inout", "hold", "back"})};
  return op("retime.ramp",
            "A speed ramp: the source runs at each key's speed, eased between (fast into a beat, "
            "slow through it); a linked sound follows with its pitch kept",
            kRampWords,
            {kClip, param("keys", "list",
                          "Keyframes: f (frames from the clip's start), v (the value), ease "
                          "(linear, in, out, inout, hold, back)",
                          {}, keyFields)});
}

// Its keywords come straight from the table, and at throws if the row is gone. In the tests its
// part is to match "motion" through its name.
OpRef motionCreate() {
  return op("motion.create",
            "Make a motion clip: a composition from a starter or from HTML written whole, put on "
            "the timeline",
            everydayWords().at("motion.create"));
}

// The texts are chosen so that every level of score has a word that reaches it and no higher one.
// Before changing a text, trace the case list of ScoresByTheFirstTestThatHolds again.
OpRef clipTrim() {
  return op(
      "clip.trim",
      "Move one end of a clip by delta frames (+ is later); ripple moves what follows with it",
      {"shorten", "shorter", "extend", "longer", "lengthen", "cut", "ripple", "duration"},
      {kClip, param("edge", "enum", "Which end", {"head", "tail"}),
       param("delta", "frames", "Frames to move it; + later, - earlier"),
       param("ripple", "bool", "Move what follows on its track with it")});
}

Words names(const std::vector<hit>& hits) {
  Words out;
  for (const auto& h : hits) out.push_back(h.o->Name);
  return out;
}

// Gives -1 for an op that is not among the hits, since 0 is a real score: an empty query returns
// hits at 0.
int scoreOf(const std::vector<hit>& hits, std::string_view name) {
  for (const auto& h : hits)
    if (h.o->Name == name) return h.score;
  return -1;
}

TEST(EverydayWords, HoldsTheTableAsSized) {
  const auto& table = everydayWords();
  // The sizes here and below are exact, so adding or removing a keyword means updating the totals
  // too.
  EXPECT_EQ(table.size(), 154u);
  size_t entries = 0, phrases = 0;
  for (const auto& [name, words] : table) {
    EXPECT_GE(words.size(), 1u) << name;
    EXPECT_LE(words.size(), 19u) << name;
    // A set drops repeats, so equal sizes mean that no word stands twice in one row.
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size()) << name;
    entries += words.size();
    for (const auto& w : words) {
      EXPECT_EQ(w.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << w;
      const auto spaces = std::count(w.begin(), w.end(), ' ');
      // Two spaces at most, which limits a phrase to three words.
      EXPECT_LE(spaces, 2) << w;
      if (spaces > 0) ++phrases;
    }
  }
  EXPECT_EQ(entries, 710u);
  EXPECT_EQ(phrases, 156u);

  // Exactly three pairs of rows are equal.
  std::vector<std::pair<std::string, std::string>> equal;
  // b starts after a, so each pair is seen once and no row is compared with itself. The expected
  // list below follows the table's own order.
  for (auto a = table.begin(); a != table.end(); ++a)
    for (auto b = std::next(a); b != table.end(); ++b)
      if (a->second == b->second) equal.emplace_back(a->first, b->first);
  EXPECT_THAT(equal,
              ElementsAre(std::pair<std::string, std::string>{"audio.fx_clear", "mix.fx_clear"},
                          std::pair<std::string, std::string>{"audio.pan", "mix.pan"},
                          std::pair<std::string, std::string>{"media.sfx", "media.sfx_add"}));

  EXPECT_EQ(table.at("retime.speed"), kSpeedWords);
  EXPECT_EQ(table.at("retime.ramp"), kRampWords);
  // These names have no row at all; this is different from an empty row, which the check for at
  // least one word rules out.
  for (const char* none : {"timeline.marker_set", "timeline.redo", "retime.land"})
    EXPECT_FALSE(table.contains(std::string_view(none))) << none;
}

TEST(Synonyms, HoldsTheAliasTable) {
  const auto& table = synonyms();
  EXPECT_EQ(table.size(), 52u);
  EXPECT_EQ(table.at("duration"), (Words{"len", "frames"}));
  EXPECT_EQ(table.at("position"), (Words{"at", "x", "y"}));
  // A row may list its own word among the others, as this one does.
  EXPECT_EQ(table.at("mode"), (Words{"blend", "mode"}));
  EXPECT_EQ(table.at("bg"), (Words{"box", "box_color"}));
  for (const auto& [word, _] : table)
    EXPECT_EQ(word.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << word;
}

TEST(Searched, WalksParamsDepthFirst) {
  const Searched s = searched(*retimeRamp());
  EXPECT_EQ(s.name, "retime.ramp");
  EXPECT_EQ(s.verb, "ramp");
  // Stems need not be words: "retime" becomes "retim", and below "speed" becomes "spe". It is
  // enough that a query word is cut the same way.
  EXPECT_THAT(s.nameWords, ElementsAre("retim", "ramp"));
  EXPECT_THAT(s.fields, ElementsAre("clip", "keys", "f", "v", "ease"));
  EXPECT_THAT(s.phrases, ElementsAre("speed ramp", "slow motion", "time remap"));
  // Repeats are kept: "slow" comes once from "slow motion" and once from the keyword "slow".
  EXPECT_THAT(s.keywords, ElementsAre("spe", "ramp", "velocity", "slow", "motion", "tim", "remap",
                                      "slow", "fast"));
  EXPECT_EQ(s.keywordText, "speed ramp velocity slow motion time remap slow fast");
  // The keys param's doc, then its fields' docs, the enum words after ease's doc.
  const auto keys = s.rest.find("keyframes:");
  const auto f = s.rest.find("frames from the clip's start", keys + 1);
  const auto ease = s.rest.find("how it moves to the next key linear in out inout hold back");
  EXPECT_NE(keys, std::string::npos);
  EXPECT_LT(keys, f);
  EXPECT_LT(f, ease);
  // npos is the largest value, so a missing ease text would pass the comparison above; it needs
  // this check of its own. Once ease is found, f being smaller shows that f was found as well.
  EXPECT_NE(ease, std::string::npos);

  // A name without a dot leaves verb empty, and British spellings are folded in the name and the
  // summary alike.
  const Searched bare = searched(*op("Colour", "A Grey Summary", {}));
  EXPECT_EQ(bare.name, "color");
  EXPECT_EQ(bare.verb, "");
  EXPECT_EQ(bare.summary, "a gray summary");
  EXPECT_TRUE(bare.fields.empty());
}

TEST(Searched, ScoresByTheFirstTestThatHolds) {
  const Searched s = searched(*clipTrim());
  // Several words would also pass a later test with fewer points. "ripples" has the stem of both a
  // keyword and a field name and gets the keyword's 30; "clips" is not inside "clip.trim" but
  // shares the stem of a name word, hence 40.
  const std::pair<const char*, int> cases[] = {
      {"clip.trim", 100},                   // the name
      {"trim", 45},                         // the verb
      {"trimming", 40},                     // a name word's stem
      {"clips", 40},      {"shorten", 30},  // a keyword's stem
      {"ripples", 30},    {"lip", 15},      // inside the name
      {"lengt", 12},                        // inside the keywords
      {"edge", 10},                         // a field
      {"dg", 6},                            // inside a field
      {"follows", 4},                       // inside the summary
      {"earlier", 2},                       // inside the rest
      {"tail", 2},                          // an enum word
      {"zebra", 0},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(s.score(word), want) << word;
}

// The letter-run filter only skips texts that cannot hold a word: every
// piece of every op's texts still scores.
TEST(Searched, EveryPieceOfAnOpsTextsStillScores) {
  // Each piece is cut out of one of the texts score scans, so it must reach at least the 2 points
  // of rest. A zero would mean that a gram filter ruled out a text that does hold the piece.
  for (const auto& op : All()) {
    const Searched s = searched(*op);
    for (const std::string* text : {&s.name, &s.keywordText, &s.summary, &s.rest}) {
      for (size_t at = 0; at < text->size(); at += 7) {
        // One byte gives no marks, two give a single mark, and three or more give marks of both
        // run lengths. Pieces are cut by bytes and may hold spaces, which score does not mind.
        for (size_t len = 1; len <= 6 && at + len <= text->size(); ++len) {
          const std::string_view piece = std::string_view(*text).substr(at, len);
          // ASSERT ends the test at the first miss, so one broken filter does not print thousands
          // of lines.
          ASSERT_GT(s.score(piece), 0) << op->Name << ": " << piece;
        }
      }
    }
  }
}

TEST(QueryWords, FoldsTrimsAndDropsFillers) {
  // A dot or hyphen neither cuts nor trims, so "clip.trim" can still equal an op's name. Repeats
  // are compared after folding, so three spellings of crop leave one word. The wide space and the
  // no-break space cut as a plain one does.
  const std::pair<const char*, Words> cases[] = {
      {"make it slow", {"slow"}},
      {"the a of", {"the", "a", "of"}},  // nothing but fillers: kept
      {"crop,", {"crop"}},
      {"(crop)", {"crop"}},
      {"\"'crop?!'\"", {"crop"}},
      {"4k", {"4k"}},
      {"clip.trim slow-motion", {"clip.trim", "slow-motion"}},
      {"Crop crop CROP", {"crop"}},
      {"Colour  GREY", {"color", "gray"}},
      {"fade\u3000in\u00a0out", {"fade", "in", "out"}},
      {"  \t\n ", {}},
      {"( ; ) !", {}},
      {"", {}},
  };
  for (const auto& [query, want] : cases) EXPECT_EQ(queryWords(query), want) << query;
}

TEST(SearchIn, SlowMotionFindsBothRetimeOpsAndDropsTheMotionOp) {
  // In All's order: retime before motion, ramp before speed.
  const std::vector<OpRef> ops{retimeRamp(), retimeSpeed(), motionCreate()};
  // Shows that the motion op does match one word, so its absence below comes from the cut for
  // partial hits: 40 x 3 is 120, below the best of 160.
  ASSERT_EQ(searched(*ops[2]).score("motion"), 40);
  const auto hits = searchIn(ops, "slow motion");
  EXPECT_THAT(names(hits), ElementsAre("retime.ramp", "retime.speed"));
  // The phrase "slow motion" gives 100, and each of the two words 30 as a keyword.
  EXPECT_EQ(scoreOf(hits, "retime.ramp"), 160);
  EXPECT_EQ(scoreOf(hits, "retime.speed"), 160);
  EXPECT_EQ(hits[0].has, 2);

  // The phrase bonus comes from the whole query text, fillers and all.
  EXPECT_EQ(scoreOf(searchIn(ops, "Make it  SLOW   motion please"), "retime.speed"), 160);
}

TEST(SearchIn, FillerWordsLeaveTheSameSearch) {
  const std::vector<OpRef> ops{retimeRamp(), retimeSpeed(), motionCreate(), clipTrim()};
  const auto slow = searchIn(ops, "slow");
  // Stops here when there are no hits, because the last line reads element 0.
  ASSERT_FALSE(slow.empty());
  const auto madeSlow = searchIn(ops, "make it slow");
  EXPECT_EQ(names(madeSlow), names(slow));
  EXPECT_EQ(madeSlow[0].score, slow[0].score);
}

TEST(SearchIn, BritishAndAmericanSpellingsMatchAlike) {
  const std::vector<OpRef> ops{
      op("grade.primary", "Colour: exposure, contrast, saturation", {"color", "color correction"}),
      op("media.colour", "Say what colour sources were recorded in", {"colour space"}),
      op("track.stabilize", "Take the shake out of a clip",
         {"stabilise", "stabilization", "stabiliser", "shaky", "steady", "smooth", "shake"}),
      clipTrim()};
  // Each pair must give the same ops with the same scores, whichever spelling the op's own texts
  // use.
  for (const auto& [a, b] : {std::pair{"colour", "color"}, std::pair{"Colour", "COLOR"},
                             std::pair{"stabilise", "stabilize"}}) {
    const auto ha = searchIn(ops, a), hb = searchIn(ops, b);
    ASSERT_FALSE(ha.empty()) << a;
    EXPECT_EQ(names(ha), names(hb)) << a;
    // Bounded by both sizes, since a failed EXPECT on the names does not end the test and the
    // lists could differ in length.
    for (size_t i = 0; i < ha.size() && i < hb.size(); ++i) EXPECT_EQ(ha[i].score, hb[i].score);
  }
  // The second op in the list comes first: "color" is its verb after folding and gives 45, while
  // grade.primary has it as a keyword for 30.
  EXPECT_EQ(names(searchIn(ops, "colour")), (Words{"media.colour", "grade.primary"}));
}

TEST(SearchIn, FadesAndFadeMatchTheSameKeyword) {
  const std::vector<OpRef> ops{
      op("clip.dissolve", "Cross dissolve into the clip before",
         {"crossfade", "cross fade", "cross dissolve", "transition", "fade"})};
  // All three share the keyword's stem. No phrase bonus joins in, because "cross fade" does not
  // occur in a query of one word.
  for (const char* q : {"fade", "fades", "fading"})
    EXPECT_EQ(searchIn(ops, q).at(0).score, 30) << q;
}

TEST(SearchIn, DropsPartialHitsBelowAThirdOfTheBest) {
  const std::vector<OpRef> ops{
      op("composite.chroma_key",
         "Key out a green, blue or any coloured screen so the tracks below show through",
         {"green screen", "blue screen", "greenscreen", "remove background", "background",
          "keying"}),
      op("composite.solid", "A frame of one colour or a gradient", {"background", "flash"}),
      op("background", "A plug-in named for the word alone", {}),
      op("effect.add", "Effects on a picture", {}, {},
         "Weak on every word: green, screen and background only here"),
  };
  // The best is 190, so a hit that misses a word needs 64 points or more to stay.
  const auto hits = searchIn(ops, "green screen background");
  EXPECT_EQ(scoreOf(hits, "composite.chroma_key"), 190);  // phrase 100 + 3 x 30
  EXPECT_EQ(scoreOf(hits, "composite.solid"), -1);        // 30, below 190 / 3
  EXPECT_EQ(scoreOf(hits, "background"), 100);            // one word, above a third
  EXPECT_EQ(scoreOf(hits, "effect.add"), 6);              // every word: kept at any score
  EXPECT_THAT(names(hits), ElementsAre("composite.chroma_key", "background", "effect.add"));

  // Reaching exactly a third keeps a hit.
  const std::vector<OpRef> even{
      op("composite.chroma_key", "", {"green", "screen", "background"}),  // 90
      op("composite.solid", "", {"background"}),                          // 30
      op("composite.blend", "", {}, {}, "over a background"),             // 2
  };
  // The best is 90 here, as no keyword holds a space and so there is no phrase bonus. 30 x 3 is
  // 90, not below it, and stays; 2 x 3 is 6 and goes.
  EXPECT_THAT(names(searchIn(even, "green screen background")),
              ElementsAre("composite.chroma_key", "composite.solid"));
}

TEST(SearchIn, SortsByScoreAndKeepsTheGivenOrderOnTies) {
  const Words pan{"left", "right", "stereo", "balance"};
  const std::vector<OpRef> ops{op("audio.pan", "A clip's pan", pan),
                               op("mix.pan", "A track's pan", pan),
                               op("mix.stereo", "Stereo width", {})};
  // mix.stereo stands last in the list but has the word as its verb. Its summary holds the word
  // too, yet that adds nothing to the 45. The two pan ops tie and stay in the order given.
  const auto hits = searchIn(ops, "stereo");
  EXPECT_THAT(names(hits), ElementsAre("mix.stereo", "audio.pan", "mix.pan"));
  EXPECT_EQ(hits[0].score, 45);
  EXPECT_EQ(hits[1].score, 30);
  EXPECT_EQ(hits[2].score, 30);
}

TEST(SearchIn, EmptyQueryGivesEveryOpAtZero) {
  const std::vector<OpRef> ops{retimeRamp(), retimeSpeed(), motionCreate()};
  // The last query is not blank, but every piece of it trims away to nothing, so it counts as
  // empty too.
  for (const char* q : {"", "   ", " ?! (,) "}) {
    const auto hits = searchIn(ops, q);
    EXPECT_THAT(names(hits), ElementsAre("retime.ramp", "retime.speed", "motion.create")) << q;
    for (const auto& h : hits) EXPECT_EQ(h.score, 0);
  }
}

TEST(SearchIn, APhraseAloneIsNoHit) {
  // "cut out" occurs in the query text across its two words, which match
  // nothing of the op.
  const std::vector<OpRef> ops{
      op("timeline.lift", "Take a range out and leave a gap", {"remove", "delete", "cut out"})};
  // The phrase occurs in the text, but with no word scoring the op is skipped before its 100
  // points count.
  EXPECT_TRUE(searchIn(ops, "haircut outline").empty());
  EXPECT_TRUE(searchIn(ops, "zebra").empty());
  // Here the same phrase comes with both words as keywords, so the op is a hit and keeps the
  // bonus.
  EXPECT_EQ(searchIn(ops, "cut out").at(0).score, 100 + 30 + 30);
}

TEST(SearchOps, SearchesTheRegistry) {
  const auto all = All();
  ASSERT_FALSE(all.empty());
  // Compares the whole list, so it checks the order as well as that no op is left out.
  EXPECT_EQ(SearchOps(""), all);

  const auto razor = SearchOps("razor");
  ASSERT_FALSE(razor.empty());
  EXPECT_EQ(razor.front()->Name, "timeline.split");
  // The dot does not cut the query, so it stays one word that equals the op's name and scores 100.
  const auto exact = SearchOps("timeline.insert");
  ASSERT_FALSE(exact.empty());
  EXPECT_EQ(exact.front()->Name, "timeline.insert");
  EXPECT_TRUE(SearchOps("qqqzzz").empty());

  // Spellings and filler words change nothing over the real catalogue.
  const auto color = SearchOps("color");
  ASSERT_FALSE(color.empty());
  EXPECT_EQ(SearchOps("Colour"), color);
  const auto slow = SearchOps("slow");
  ASSERT_FALSE(slow.empty());
  EXPECT_EQ(SearchOps("make it slow"), slow);
}

TEST(SearchOps, FollowsOpsRegisteredAndTakenOut) {
  const std::string tag = "plugin:search:test";
  OpDef o = edit("fixture.zebrafy", "Stripe a clip", "fixture_cmd", {});
  // The tag is what Unregister takes below to remove the op again.
  o.Plugin = tag;
  // Besides showing that the word is free, this search leaves an index of the catalogue as it is
  // now. The next one can find the op only if the index is rebuilt after Register.
  EXPECT_TRUE(SearchOps("zebrafy").empty());
  ASSERT_TRUE(Register(o));
  const auto found = SearchOps("zebrafy");
  // Taken out before any assertion on the result, because a failed ASSERT returns at once and
  // would leave the op registered for the tests that follow.
  Unregister(tag);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->Name, "fixture.zebrafy");
  // The index has to follow a removal as well; records kept from the last search would still find
  // the op.
  EXPECT_TRUE(SearchOps("zebrafy").empty());
}

}  // namespace
}  // namespace tulvo::registry
