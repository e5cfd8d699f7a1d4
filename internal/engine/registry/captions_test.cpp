// The ops made from the words heard in the cut: the exact commands of
// text.captions and timeline.tighten, and what the real Apply makes of them.
#include "internal/engine/registry/captions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/eval/said.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/registry.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using namespace engine::testing;
using ::testing::ElementsAre;

// Ann's words, pauses of 30 after "hello", 20 after "so" and 40 after
// "what?", and a filler.
engine::Sources talkSources() {
  // The word times are picked around the default pause of 12: the gaps of 10 before "um" and 4
  // after it are too short to count as pauses, while 20, 30 and 40 are long enough.
  engine::Source talk = sourceOf("talk", 1000);
  talk.lines = {{.in = 0,
                 .out = 160,
                 .text = "",
                 .words = {{0, 10, "hello", 0},
                           {40, 50, "there", 0},
                           {60, 66, "um", 0},
                           {70, 80, "so", 0},
                           {100, 110, "what?", 0},
                           {150, 160, "next", 0}},
                 .speaker = "Ann"}};
  // Lines are set on talk alone, so music adds no words to a cut and mute can stand for a source
  // with no transcript.
  return tableOf({talk, sourceOf("music", 1000, false, true), sourceOf("mute", 1000)});
}

// The talk on V1 with its sound linked on A1, music on A2.
engine::Timeline talkCut(std::vector<engine::Track> tracks = {trackOf("V1"), trackOf("V2"),
                                                              trackOf("A1"), trackOf("A2")}) {
  auto t = timelineOf(std::move(tracks),
                      {clipOn("v", "V1", 0, 300, 0, "talk"), clipOn("a", "A1", 0, 300, 0, "talk"),
                       clipOn("m", "A2", 0, 300, 0, "music")});
  // The indexes follow the clip list above: 0 is v on V1 and 1 is a on A1. Putting another clip
  // before them would link the wrong pair.
  t.clips.edit(0).link = t.clips.edit(1).link = "l1";
  return t;
}

// Takes the path of a real call, validation first and then Lower, so a case can fail at either
// step and the caller sees one kind of error. The name must be a registered op, as the result of
// ByName is used unchecked.
Lowered lowerOn(const engine::Timeline& t, const std::string& name, const char* args) {
  const auto& op = *ByName(name);
  Args a = json::parse(args);
  if (auto bad = op.Validate(a)) return bad->error();
  return op.Lower(t, talkSources(), a);
}

// Ends each command with a newline, which is why the expected raw strings close on a line of their
// own.
std::string lines(const std::vector<engine::Op>& ops) {
  std::string out;
  for (const auto& o : ops) out += jsonform::toJSON(o) + "\n";
  return out;
}

// Checks the commands as text and then applies them, so that a title aimed at a track the engine
// does not create cannot pass.
TEST(CaptionOps, TitlesOnANewTrackOrTheOneNamed) {
  struct Case {
    const char* args;
    std::vector<engine::Track> tracks;
    const char* want;
  };
  // In the first case "there um so" runs from 40 to 80; with 6 frames of hold it is 46 long, and
  // its words at 40, 60 and 70 become 0, 20 and 30 from the title's start. The gap of 20 before
  // "what?" is over the pause of 12 and starts a new caption. In the last case "to" is 100, and
  // "what?", which starts there, is left out; without hold the length is 40.
  const Case cases[] = {
      {"{}",
       {trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2")},
       R"({"op":"track_add","kind":"video"}
{"op":"title","len":18,"track":"V3","text":"hello","look":"clean","style":{"word_at":[0]}}
{"op":"title","len":46,"at":40,"track":"V3","text":"there um so","look":"clean","style":{"word_at":[0,20,30]}}
{"op":"title","len":18,"at":100,"track":"V3","text":"what?","look":"clean","style":{"word_at":[0]}}
{"op":"title","len":18,"at":150,"track":"V3","text":"next","look":"clean","style":{"word_at":[0]}}
)"},
      // The lowest free number, not the one above the highest.
      {R"({"to": 120, "look": "karaoke"})",
       {trackOf("V1"), trackOf("V2"), trackOf("V4"), trackOf("A1"), trackOf("A2")},
       R"({"op":"track_add","kind":"video"}
{"op":"title","len":18,"track":"V3","text":"hello","look":"karaoke","style":{"word_at":[0]}}
{"op":"title","len":46,"at":40,"track":"V3","text":"there um so","look":"karaoke","style":{"word_at":[0,20,30]}}
{"op":"title","len":18,"at":100,"track":"V3","text":"what?","look":"karaoke","style":{"word_at":[0]}}
)"},
      // Only the style fields given, word_at each caption's own.
      {R"({"track": "V2", "from": 40, "to": 100, "y": 0.88, "bold": true, "word_at": [5, 6], "hold": 0, "least": 1})",
       {trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2")},
       R"({"op":"title","len":40,"at":40,"track":"V2","text":"there um so","look":"clean","style":{"bold":true,"word_at":[0,20,30],"y":0.88}}
)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto cut = talkCut(c.tracks);
    auto lowered = lowerOn(cut, "text.captions", c.args);
    ASSERT_TRUE(lowered) << lowered.error().message();
    EXPECT_EQ(lines(*lowered), c.want);
    // Uses the same cut the commands were built from, since the number of the new track was chosen
    // from its tracks.
    auto applied = engine::Apply(talkSources(), cut, *lowered);
    ASSERT_TRUE(applied) << applied.error().message();
    // Every title lands on the track with its words and their frames.
    std::vector<std::string> titles, want;
    for (const engine::Clip& k : applied.timeline().clips)
      if (k.title)
        titles.push_back(k.track + " " + k.title->text + " " + json(k.title->word_at).dump());
    // Skips the track_add, which has no text to read; the comparison below also fixes the order of
    // the titles.
    for (const engine::Op& o : *lowered)
      if (o.op == "title")
        want.push_back(o.track + " " + *o.text + " " + o.style.at("word_at").dump());
    EXPECT_EQ(titles, want);
  }
}

// What the engine refuses stays the engine's: the named track must be
// there, unlocked and a picture track.
TEST(CaptionOps, TheEngineRefusesABadTrack) {
  struct Case {
    const char* args;
    const char* msg;
  };
  // The second argument locks V2, so the middle case finds the track but may not write to it.
  auto cut = talkCut({trackOf("V1"), trackOf("V2", true), trackOf("A1"), trackOf("A2")});
  for (const Case& c : {
           Case{R"({"track": "V9"})", "no track V9: the timeline has V1, V2, A1, A2"},
           Case{R"({"track": "V2"})", "track V2 is locked"},
           Case{R"({"track": "A1"})", "A1 is not a video track"},
       }) {
    // Lowering must succeed for all three, even for V9, which does not exist: the refusal is
    // expected from Apply alone.
    auto lowered = lowerOn(cut, "text.captions", c.args);
    ASSERT_TRUE(lowered) << lowered.error().message();
    auto applied = engine::Apply(talkSources(), cut, *lowered);
    ASSERT_FALSE(applied) << c.args;
    EXPECT_EQ(applied.error().Msg, c.msg);
  }
}

TEST(Tighten, CutsLatestFirstAndClosesUp) {
  struct Case {
    const char* args;
    const char* want;
  };
  // With keep at 6, the pause from 10 to 40 loses 13 to 37, leaving 3 frames on either side. The
  // range 53 to 67 reaches from "there" to "so" and takes "um" with it; it is missing when fillers
  // is false, because no gap there is over 12. Later ranges come first, so an extract does not
  // move the ones still to run.
  const Case cases[] = {
      {"{}", R"({"op":"extract","from":113,"to":147}
{"op":"extract","from":83,"to":97}
{"op":"extract","from":53,"to":67}
{"op":"extract","from":13,"to":37}
)"},
      // 3 frames stay after the earlier word, 4 before the later one.
      {R"({"keep": 7, "fillers": false, "to": 60})", R"({"op":"extract","from":13,"to":36}
)"},
      {R"({"keep": 0, "fillers": false, "to": 60})", R"({"op":"extract","from":10,"to":40}
)"},
      {R"({"fillers": false, "tracks": ["V1", "A1"]})",
       R"({"op":"extract","from":113,"to":147,"tracks":["V1","A1"]}
{"op":"extract","from":83,"to":97,"tracks":["V1","A1"]}
{"op":"extract","from":13,"to":37,"tracks":["V1","A1"]}
)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto lowered = lowerOn(talkCut(), "timeline.tighten", c.args);
    ASSERT_TRUE(lowered) << lowered.error().message();
    EXPECT_EQ(lines(*lowered), c.want);
  }

  // Applied: the talk closes up and keeps every word but the filler, each
  // pause now short; the music kept out of it keeps its length.
  for (const char* args : {"{}", R"({"tracks": ["V1", "A1"]})"}) {
    SCOPED_TRACE(args);
    auto lowered = lowerOn(talkCut(), "timeline.tighten", args);
    ASSERT_TRUE(lowered) << lowered.error().message();
    auto applied = engine::Apply(talkSources(), talkCut(), *lowered);
    ASSERT_TRUE(applied) << applied.error().message();
    const auto& tl = applied.timeline();
    std::vector<std::string> heard;
    // From 0 to 0 covers the whole cut, the same values the ops use when the call gives no range.
    for (const auto& w : engine::Said(tl, talkSources(), 0, 0))
      heard.push_back(w.text + "@" + std::to_string(w.at));
    // Each word is 10 long and followed by the 6 frames kept, so the starts step by 16. "next"
    // moves from 150 to 150 - 24 - 14 - 14 - 34 = 64.
    EXPECT_THAT(heard, ElementsAre("hello@0", "there@16", "so@32", "what?@48", "next@64"));
    int64_t talk = 0, music = 0;
    for (const engine::Clip& k : tl.clips) (k.src == "music" ? music : talk) += k.len;
    // Twice, because the linked picture and sound both lose the 86 frames: 2 * 214 = 428.
    EXPECT_EQ(talk, 2 * (300 - 24 - 14 - 14 - 34));
    // Without named tracks the music on A2 is cut as well; with V1 and A1 named it stays at 300.
    EXPECT_EQ(music, std::string(args) == "{}" ? 300 - 86 : 300);
  }
}

TEST(Tighten, SaysWhyNothingIsCut) {
  struct Case {
    const char* op;
    const char* args;
    const char* msg;
    const char* hint;
  };
  // From 100 on only "what?" and "next" are left, 40 apart and with no filler, so the first case
  // finds nothing. The second hears "um" but was told not to look for fillers, so its message
  // leaves them out. From 300 there are no words at all, which is a different error with a hint,
  // and the hint for captions also offers subtitles.
  const Case cases[] = {
      {"timeline.tighten", R"({"pause": 100, "from": 100})",
       "nothing to tighten: no pause is longer than 100 frames and no filler words", ""},
      {"timeline.tighten", R"({"pause": 100, "fillers": false})",
       "nothing to tighten: no pause is longer than 100 frames", ""},
      {"timeline.tighten", R"({"from": 300})",
       "nothing said is known on this stretch: hear what is said first",
       "hear its sources first (media.transcribe)"},
      {"text.captions", R"({"from": 300})",
       "nothing said is known on this stretch: hear what is said first",
       "hear its sources first (media.transcribe) or read in subtitles (media.subtitles)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto lowered = lowerOn(talkCut(), c.op, c.args);
    ASSERT_FALSE(lowered);
    EXPECT_EQ(lowered.error().message(), c.msg);
    EXPECT_EQ(errs::HintOf(lowered.error()), c.hint);
  }
  // A cut whose clips have no transcript.
  const auto silent = timelineOf({trackOf("V1")}, {clipOn("v", "V1", 0, 300, 0, "mute")});
  // The clip is there and the range is open, so the error comes from the missing transcript and
  // not from the stretch asked for.
  auto lowered = lowerOn(silent, "timeline.tighten", "{}");
  ASSERT_FALSE(lowered);
  EXPECT_EQ(lowered.error().message(), engine::ErrNothingSaid().message());
}

}  // namespace
}  // namespace tulvo::registry
