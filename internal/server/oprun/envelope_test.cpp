/*
 * Checks how op answers are worded and shaped: short texts, edit summaries, change blocks, and the
 * envelope around a result or an error. The summary and change tests build on one fixture cut at
 * 24 fps, so an expected length in seconds is the frame count over 24. Effects name clips by id,
 * and the timelines before and after the edit supply the labels. The envelope tests fill an OpOut
 * by hand, and many compare whole JSON values, so a stray key fails them too.
 */
#include "internal/server/oprun/envelope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/server/oprun/edit.h"

namespace tulvo::oprun {
namespace {

using nlohmann::json;

// At 24 frames the clip lasts one second at the fixture's rate. The source id doubles as the name
// that summaries show.
engine::Clip plain(std::string id, std::string src, std::string track = "V1") {
  engine::Clip c;
  c.id = std::move(id);
  c.src = std::move(src);
  c.track = std::move(track);
  c.len = 24;
  return c;
}

// The source is empty, so a label for this clip has to come from the title text.
engine::Clip title(std::string id, std::string text) {
  engine::Clip c = plain(std::move(id), "", "V2");
  c.title.emplace().text = std::move(text);
  return c;
}

// Sits on V3 without a source, so its label has to come from the motion name.
engine::Clip motion(std::string id, std::string name) {
  engine::Clip c = plain(std::move(id), "", "V3");
  c.motion.emplace().name = std::move(name);
  return c;
}

// Has neither source nor text, which leaves the track as the one thing its label can show.
engine::Clip adjustment(std::string id) {
  engine::Clip c = plain(std::move(id), "", "V4");
  c.adjustment = true;
  return c;
}

// A 24 fps cut of ordinary clips c1..c13 of sources s1..s13, a title, a
// motion clip and an adjustment layer.
engine::Timeline cut() {
  // Clips are stored in the order they are pushed: c1 is at index 0 and c2 at index 1, and the
  // tests below edit and erase by those positions.
  engine::Timeline t;
  t.id = "tl1";
  t.name = "Cut";
  t.fps = 24;
  t.w = 1920;
  t.h = 1080;
  for (int i = 1; i <= 13; ++i)
    t.clips.push_back(plain("c" + std::to_string(i), "s" + std::to_string(i)));
  t.clips.push_back(title("t1", "Hello\nworld"));
  t.clips.push_back(motion("m1", "Lower third"));
  t.clips.push_back(adjustment("a1"));
  return t;
}

// Both ends are included: ids(3, 14) gives the twelve ids c3 to c14.
std::vector<std::string> ids(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("c" + std::to_string(i));
  return out;
}

// The limit counts code points, not bytes: "é" takes two bytes in UTF-8 but counts as one, so 33
// code points are cut to "é", 30 letters and the ellipsis. A text of exactly 32 stays whole.
TEST(ShortText, OneLineAndAtMost32CodePoints) {
  const std::string thirtyTwo(32, 'x');
  const std::string accented = "é" + std::string(32, 'y');  // 33 code points
  EXPECT_EQ(ShortText("a\nb"), "a b");
  EXPECT_EQ(ShortText(thirtyTwo), thirtyTwo);
  EXPECT_EQ(ShortText(thirtyTwo + "z"), std::string(31, 'x') + "…");
  EXPECT_EQ(ShortText(accented), "é" + std::string(30, 'y') + "…");
  EXPECT_EQ(ShortText(""), "");
}

TEST(SummarizeEffects, Parts) {
  const engine::Timeline before = cut();
  engine::Timeline renamed = before;
  renamed.name = "A much longer name for this timeline, really";
  engine::Timeline reframed = before;
  reframed.w = 1080;
  reframed.h = 1920;
  // Frame size and rate change together here, to show that each gets its own part of the summary.
  reframed.fps = 29.97;

  // Builds the effects in place, so that each row of the table can set just the fields it is
  // about.
  auto fx = [](auto fill) {
    engine::Effects e;
    fill(e);
    return e;
  };
  struct Case {
    const char* what;
    engine::Effects effects;
    const engine::Timeline* after;
    const char* want;
  };
  const Case cases[] = {
      {"a trim by 12 frames", fx([](auto& e) {
         // 12 frames over 24 fps is half a second. The expected text uses the true minus sign, not
         // a hyphen.
         e.changed = {"c1"};
         e.duration = -12;
       }),
       &before, "touches s1 · −0.5 s"},
      {"four clips", fx([](auto& e) { e.changed = ids(1, 4); }), &before,
       "touches 4 shots · length unchanged"},
      {"three clips", fx([](auto& e) {
         // Names follow the order added, changed, removed. Three are still named, while the four
         // of the row above become a count.
         e.added = {"c1"};
         e.changed = {"c2"};
         e.removed = {"c3"};
       }),
       &before, "touches s1, s2, s3 · length unchanged"},
      {"a name seen twice counts once", fx([](auto& e) {
         // c1 is both added and changed but gives one name; 36 / 24 is +1.5 s.
         e.added = {"c1"};
         e.changed = {"c1"};
         e.duration = 36;
       }),
       &before, "touches s1 · +1.5 s"},
      {"made clips", fx([](auto& e) {
         // "gone" is on neither timeline, so it gives no name and does not count towards the
         // limit: three names remain and are written out. The title's line break becomes a space.
         e.changed = {"t1", "m1", "a1", "gone"};
       }),
       &before,
       "touches the title “Hello world”, the motion clip Lower third, the adjustment layer on V4 · "
       "length unchanged"},
      {"six moved clips are named", fx([](auto& e) { e.moved = ids(1, 6); }), &before,
       "touches 6 shots · length unchanged"},
      {"seven moved clips are not", fx([](auto& e) { e.moved = ids(1, 7); }), &before,
       "what follows moves with it"},
      {"a marker removed", fx([](auto& e) { e.markers = -1; }), &before, "1 marker removed"},
      {"two markers added", fx([](auto& e) { e.markers = 2; }), &before, "2 markers added"},
      {"a rename", engine::Effects{}, &renamed, "renamed “A much longer name for this tim…”"},
      {"a new frame and rate", engine::Effects{}, &reframed, "frame 1080×1920 · 29.97 fps"},
      {"nothing", engine::Effects{}, &before, "no change"},
  };
  for (const Case& k : cases) {
    // Adds the row's description to a failure, since all rows share one assertion.
    SCOPED_TRACE(k.what);
    EXPECT_EQ(SummarizeEffects(&k.effects, &before, k.after), k.want);
  }
  EXPECT_EQ(SummarizeEffects(nullptr, &before, &before), "no change");
}

// An added clip exists only after the edit and a removed one only before it, so the two names must
// be looked up on different timelines.
TEST(SummarizeEffects, NamesComeFromTheRightSideOfTheEdit) {
  engine::Timeline before = cut();
  engine::Timeline after = before;
  after.clips.erase(0);  // c1 removed
  after.clips.push_back(plain("c20", "fresh"));
  engine::Effects e;
  e.added = {"c20"};
  e.removed = {"c1"};
  e.duration = 0;
  EXPECT_EQ(SummarizeEffects(&e, &before, &after), "touches fresh, s1 · length unchanged");
  // With one timeline missing, the clips on that side are not found and
  // the timeline comparisons are left out.
  after.name = "Other";
  EXPECT_EQ(SummarizeEffects(&e, nullptr, &after), "touches fresh · length unchanged");
}

TEST(ChangedOf, LabelsAndLengthChange) {
  const engine::Timeline before = cut();
  engine::Timeline after = before;
  engine::Clip grown = plain("c2", "s2", "V9");
  // The edit has to come before the erase: c2 is at index 1 only while c1 is still in front of it.
  // Its new track V9 shows that a changed clip is labelled from the timeline after the edit.
  after.clips.edit(1) = grown;
  after.clips.erase(0);  // c1 only before

  engine::Effects e;
  e.added = {"t1", "m1"};
  e.removed = {"c1"};
  // An id found on neither timeline is kept as the bare id instead of being dropped.
  e.changed = {"c2", "a1", "ghost"};
  // Twelve moved clips are still listed one by one; the thirteen set further down are not.
  e.moved = ids(3, 14);  // twelve, c14 on neither side
  // −48 / 24 gives the −2.0 s expected below.
  e.duration = -48;
  const json got = ChangedOf(&e, &before, &after);
  EXPECT_EQ(got["added"], json({"title “Hello world” (t1)", "motion clip Lower third (m1)"}));
  EXPECT_EQ(got["removed"], json({"s1 on V1 (c1)"}));
  EXPECT_EQ(got["changed"], json({"s2 on V9 (c2)", "adjustment layer on V4 (a1)", "ghost"}));
  ASSERT_TRUE(got["moved"].is_array());
  EXPECT_EQ(got["moved"].size(), 12u);
  EXPECT_EQ(got["moved"][11], "c14");
  EXPECT_EQ(got["length_change_s"], -2.0);
  EXPECT_EQ(got["summary"], SummarizeEffects(&e, &before, &after));

  e.moved = ids(1, 13);
  // With thirteen moved clips the value turns from an array into a string, so a reader of this key
  // must accept both types.
  EXPECT_EQ(ChangedOf(&e, &before, &after)["moved"], "13 clips");
}

// Null effects give an empty object, while effects that hold nothing still give a summary. Empty
// lists and an unset length change leave no keys.
TEST(ChangedOf, WithoutEffectsOrWithNone) {
  const engine::Timeline t = cut();
  EXPECT_EQ(ChangedOf(nullptr, &t, &t), json::object());
  const engine::Effects none;
  EXPECT_EQ(ChangedOf(&none, &t, &t), json({{"summary", "no change"}}));
}

// With a rate of 0 the seconds are worked out at 24 fps: 48 frames give 2.0 s. No clip is touched,
// so the length is the whole summary.
TEST(ChangedOf, ATimelineWithoutARateStillGivesSeconds) {
  engine::Timeline unrated = cut();
  unrated.fps = 0;
  engine::Effects e;
  e.duration = 48;
  const json got = ChangedOf(&e, &unrated, &unrated);
  EXPECT_EQ(got["length_change_s"], 2.0);
  EXPECT_EQ(got["summary"], "+2.0 s");
}

// Result, note, warnings and an image are all filled in, so that any of them leaking into an
// error's envelope would show.
TEST(OpEnvelope, ErrorsKeepOnlyTheirOwnKeys) {
  server::OpOut out;
  out.Result = json{{"x", 1}};
  out.Note = "dropped";
  out.Warnings = {"dropped"};
  out.Images = {"png"};

  // Index 0 is a real position, the first op of the batch, and must not be taken for a missing
  // index.
  const errs::Error batch = errs::AtBatchIndex(
      errs::Hinted(errs::Error("clip c9 is not there"), "inspect what=clips"), 0);
  EXPECT_EQ(OpEnvelope(&batch, 7, true, out), json({{"status", "error"},
                                                    {"revision", 7},
                                                    {"error", "clip c9 is not there"},
                                                    {"hint", "inspect what=clips"},
                                                    {"op_index", 0}}));

  // The batch index sits inside a wrapping error and still has to be found.
  const errs::Error wrapped("read", "/tmp/x", errs::AtBatchIndex(errs::Error("bad"), 2));
  EXPECT_EQ(OpEnvelope(&wrapped, 1, false, out)["op_index"], 2);

  // The message already contains the hint's words, so the hint key is left out and three keys
  // remain: status, revision and error.
  const errs::Error saysItsHint =
      errs::Hinted(errs::Error("no such op: run inspect what=ops"), "inspect what=ops");
  const json j = OpEnvelope(&saysItsHint, 3, false, out);
  EXPECT_FALSE(j.contains("hint"));
  EXPECT_FALSE(j.contains("op_index"));
  EXPECT_EQ(j.size(), 3u);
}

TEST(OpEnvelope, SuccessWithNoteWarningsAndPictures) {
  server::OpOut out;
  out.Result = json{{"frames", 3}};
  out.Note = "drawn at half size";
  out.Warnings = {"slow"};
  // Lengths 0 to 3 cover the base64 paddings. The last image needs its explicit length of 2,
  // because a plain C string would end at its leading zero byte.
  out.Images = {"", "f", "fo", "foo", std::string("\0\xff", 2)};

  const json pictures = OpEnvelope(nullptr, 5, true, out);
  EXPECT_EQ(pictures, json({{"status", "ok"},
                            {"revision", 5},
                            {"result", {{"frames", 3}}},
                            {"note", "drawn at half size"},
                            {"warnings", {"slow"}},
                            {"images", {"", "Zg==", "Zm8=", "Zm9v", "AP8="}}}));
  EXPECT_FALSE(OpEnvelope(nullptr, 5, false, out).contains("images"));

  // An empty answer still carries the result key, as null, while the empty note, warnings and
  // images leave no keys even with pictures asked for.
  const json bare = OpEnvelope(nullptr, 0, true, server::OpOut{});
  EXPECT_EQ(bare, json({{"status", "ok"}, {"revision", 0}, {"result", nullptr}}));
}

// The edit's revision 12 wins over the 3 passed in, and its change block is also lifted to the top
// level. Each added check becomes a "kind: text" warning after the op's own.
TEST(OpEnvelope, LiftsAnEditResult) {
  auto edit = std::make_shared<server::EditResult>();
  edit->revision = 12;
  edit->length = 96;
  edit->changed = json{{"summary", "touches s1 · −0.5 s"}};
  engine::Checks checks;
  checks.added = {{"gap@10", "gap", "", 10, "a gap of 3 frames"},
                  {"flash@c2", "flash", "c2", 40, "a 1-frame clip"}};
  edit->checks = checks;

  server::OpOut out;
  out.Edit = edit;
  out.Result = server::toJSON(*edit);
  out.Warnings = {"own warning"};
  const json j = OpEnvelope(nullptr, 3, true, out);
  EXPECT_EQ(j["revision"], 12);
  EXPECT_EQ(j["changed"], edit->changed);
  EXPECT_EQ(j["result"], server::toJSON(*edit));
  EXPECT_EQ(j["warnings"],
            json({"own warning", "gap: a gap of 3 frames", "flash: a 1-frame clip"}));
}

// The hint is found through one or two layers of wrapping; an error without one gives an empty
// string.
TEST(HintOf, SearchesWrappedErrors) {
  EXPECT_EQ(errs::HintOf(errs::Error("plain")), "");
  const errs::Error wrapped("open", "/x", errs::Hinted(errs::Error("gone"), "look again"));
  EXPECT_EQ(errs::HintOf(wrapped), "look again");
  EXPECT_EQ(errs::HintOf(errs::AtBatchIndex(wrapped, 1)), "look again");
}

}  // namespace
}  // namespace tulvo::oprun
