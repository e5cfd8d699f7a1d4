/*
 * Runs template.save and template.apply as whole calls against a real project, then checks the
 * answer, the files on disk and the clips on the timeline. One fixture starts from a section with
 * links, inputs and clips at its edges, which saving must cut out cleanly; the other starts from
 * an empty timeline, where the built-in templates and small hand-written ones are laid down. Clips
 * are found again by the ids an answer gives or by their place, since the ids in a template are
 * its own. Refusals are checked for what they leave behind as well as for their words.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "internal/server/oprun/template_fixture_test.h"

namespace tulvo::oprun {
namespace {

using testing::json;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// The pasted clips sit on the edges of the range 0 to 240: a start at 239 is in, though the clip
// runs on to 400, and a start at 240 is out. That leaves one link and one input ("later") pointing
// at a clip that is not saved.
struct TemplateSaveApply : testing::TemplateOps {
  // p1's section 0 to 240: a title, a motion clip reading it and s1, a
  // sound clip whose partner starts at 240, and a linked pair that starts
  // at 239 and runs on to 400.
  void SetUp() override {
    // The base comes first: it opens the project and its timeline and writes the "lower" page that
    // x2 names.
    TemplateOps::SetUp();
    // Tracks V2 and A1 are left empty on purpose of the checks below: saving closes such gaps, so
    // V3 becomes V2 and A2 becomes A1.
    paste(json::parse(R"([
      {"id": "x1", "track": "V1", "src": "", "at": 0, "in": 0, "len": 50, "title": {"text": "Opening"}},
      {"id": "x2", "track": "V3", "src": "", "at": 50, "in": 0, "len": 60,
       "motion": {"name": "lower", "params": {"title": "Mine"},
                  "inputs": {"over": "x1", "later": "x9", "pic": "media:s1"}}},
      {"id": "x3", "track": "A2", "src": "s1", "at": 30, "in": 0, "len": 40, "link": "L2"},
      {"id": "x4", "track": "V1", "src": "s1", "at": 239, "in": 0, "len": 161, "link": "L1"},
      {"id": "x5", "track": "A2", "src": "s1", "at": 239, "in": 0, "len": 161, "link": "L1"},
      {"id": "x9", "track": "V3", "src": "s1", "at": 240, "in": 0, "len": 10, "link": "L2"}
    ])"));
  }
};

// Follows one template the whole way: saved from p1, read back from its folder, copied into p2 and
// applied there. The later half depends on the files the first half wrote.
TEST_F(TemplateSaveApply, SavedInOneProjectItLandsInAnotherAsOnePasteWithItsSlotsFilled) {
  json saved = op("template.save", {{"name", "Opener 1.2"}, {"from", 0}, {"to", 240}});
  ASSERT_EQ(saved["status"], "ok") << saved.dump();
  const json& r = saved["result"];
  // Five of the six clips start before 240. The length is taken from the furthest end and not from
  // the range asked for: 239 + 161 = 400.
  EXPECT_EQ(r["clips"], 5);
  EXPECT_EQ(r["len"], 400);
  EXPECT_EQ(r["compositions"], json({"lower"}));
  std::vector<std::string> slots;
  for (const json& s : r["slots"]) slots.push_back(s["name"]);
  // Slots follow the clips in order of start: the title's words, the sound at 30, the motion clip
  // at 50, then the pair at 239. The input "over" gets no slot because it reads another saved
  // clip, and the number param "size" gets none either. A repeated name takes a number, hence
  // media2 and media3.
  EXPECT_EQ(slots, (std::vector<std::string>{"words", "media", "subtitle", "title", "pic", "media2",
                                             "media3"}));
  // The page declares this param as "string", and it still becomes a text slot. Its label is the
  // page's own with the composition's name after it, and with no value on the clip or in the page
  // there is no default key at all.
  EXPECT_EQ(r["slots"][2], json::parse(R"j({"name": "subtitle", "type": "text",
      "label": "Line (lower)", "targets": [{"item": "t3", "field": "motion.params.subtitle"}]})j"));
  // The clip's own value wins over the page's default, "Hello".
  EXPECT_EQ(r["slots"][3]["default"], "Mine");
  EXPECT_EQ(r["slots"][4]["default"], "s1");
  EXPECT_EQ(saved["note"],
            "Slots: words (text), media (media), subtitle (text), title (text), pic (media), "
            "media2 (media), media3 (media). Lay it down with template.apply");

  const fs::path folder = dir1() / "Templates" / "Opener 1.2";
  EXPECT_EQ(r["folder"], folder.string());
  EXPECT_EQ(readFile(folder / "Motion" / "lower" / "index.html"), testing::kLowerPage);
  const std::string text = readFile(folder / "template.json");
  // Compared as raw text, since a parsed object would not show the indentation or which key is
  // written first.
  EXPECT_TRUE(text.starts_with("{\n \"name\": \"Opener 1.2\",\n \"title\": \"Opener 1.2\",\n"))
      << text;
  json t = json::parse(text);
  EXPECT_EQ(t["aspect"], "16:9");
  EXPECT_EQ(t["fps"], 25);
  EXPECT_EQ(t["bundled"], json({"lower"}));
  std::vector<std::tuple<std::string, std::string, int64_t, int64_t>> items;
  for (const json& i : t["items"]) items.emplace_back(i["id"], i["track"], i["at"], i["len"]);
  std::sort(items.begin() + 3, items.end());  // the pair at 239 in either order
  using Item = std::tuple<std::string, std::string, int64_t, int64_t>;
  // Template ids are given by start, not by the order of pasting: x3 at 30 becomes t2, ahead of x2
  // at 50.
  EXPECT_EQ(items[0], (Item{"t1", "V1", 0, 50}));
  EXPECT_EQ(items[1], (Item{"t2", "A1", 30, 40}));
  EXPECT_EQ(items[2], (Item{"t3", "V2", 50, 60}));
  EXPECT_EQ(std::get<2>(items[3]) + std::get<3>(items[3]), 400);
  EXPECT_EQ(std::get<1>(items[3]) + std::get<1>(items[4]), "V1A1");
  EXPECT_FALSE(t["items"][1].contains("link"));  // its partner stayed out
  ASSERT_TRUE(t["items"][3].contains("link"));
  // The two are compared with each other and not with "L1": what matters is that the pair is still
  // joined, whatever the link is called.
  EXPECT_EQ(t["items"][3]["link"], t["items"][4]["link"]);
  // The reference to x1 now uses its template id, "later" is dropped because x9 starts at 240, and
  // the media reference is kept as it was.
  EXPECT_EQ(t["items"][2]["motion"]["inputs"], json({{"over", "t1"}, {"pic", "media:s1"}}));

  // In the other project under another folder name: the composition comes
  // from that folder, and the paste is one step.
  auto p2 = openWithSource("other", "p2", "Other");
  // p2 has an s1 of its own, so the media slots left out of the call below can fall back on their
  // default there.
  ASSERT_TRUE(p2);
  auto e2 = p2->Eng.load();
  const fs::path dir2 = e2->Dir();
  fs::create_directories(dir2 / "Templates");
  // The folder's name no longer matches the template's. The call below still finds it by the name
  // inside template.json, in another letter case, and the page has to be read from the folder
  // where it really lies.
  fs::copy(folder, dir2 / "Templates" / "renamed", fs::copy_options::recursive);
  const std::string tl2 = p2->View.CurrentTimeline();
  const int64_t before = e2->Get(tl2)->rev;
  json env = op("template.apply", {{"project", "p2"},
                                   {"name", "opener 1.2"},
                                   {"at", 100},
                                   {"values", {{"words", "Hello"}, {"title", "Changed"}}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& a = env["result"];
  EXPECT_EQ(a["compositions"], json({{"lower", "lower"}}));
  EXPECT_EQ(readFile(dir2 / "Motion" / "lower" / "index.html"), testing::kLowerPage);
  // Five clips, their values and the composition they use cost a single revision, so one undo
  // takes the template away again.
  EXPECT_EQ(a["revision"], before + 1);
  EXPECT_EQ(a["len"], 400);
  auto hist = e2->History(tl2, 0);
  ASSERT_TRUE(hist);
  ASSERT_EQ(hist->steps.back().ops.size(), 1u);
  EXPECT_EQ(hist->steps.back().ops[0].op, "paste");
  EXPECT_EQ(hist->steps.back().label, "Template Opener 1.2");

  // Equal counts in the answer and on the timeline show that p2's timeline was empty and that no
  // clip was laid twice.
  ASSERT_EQ(a["clips"].size(), 5u);
  const auto& clips = e2->Get(tl2)->timeline->clips;
  EXPECT_EQ(clips.size(), 5u);
  // The landed clips are told apart by what they carry, because their ids are not those of the
  // template.
  std::optional<engine::Clip> title, motion;
  for (const json& id : a["clips"]) {
    auto c = clipOf(e2, tl2, id);
    ASSERT_TRUE(c) << id;
    if (c->title) title = c;
    if (c->motion) motion = c;
  }
  ASSERT_TRUE(title && motion);
  EXPECT_EQ(title->title->text, "Hello");
  // Starts are shifted by the place asked for: the title from 0 to 100, the motion clip from 50 to
  // 150.
  EXPECT_EQ(title->at, 100);
  EXPECT_EQ(motion->at, 150);
  EXPECT_EQ(motion->track, "V2");
  EXPECT_EQ(motion->motion->params.at("title"), "Changed");
  // The input follows the title to its new id on this timeline. Left as "t1" it would name a
  // template item and not a clip here.
  EXPECT_EQ(motion->motion->inputs,
            (std::map<std::string, std::string>{{"over", title->id}, {"pic", "media:s1"}}));
}

// A dot is allowed inside a name, as in "Intro 2.1", but not two together, nor one at the start,
// nor a slash. The range cases cover an empty range and one in which no clip starts.
TEST_F(TemplateSaveApply, SaveRefusesBadNamesRangesAndSlots) {
  struct Case {
    json args;
    std::string error;
  } cases[] = {
      {{{"name", "a..b"}, {"from", 0}, {"to", 10}},
       R"(a template's name is letters, digits, spaces, dots, dashes and underscores: "a..b")"},
      {{{"name", ".hidden"}, {"from", 0}, {"to", 10}},
       R"(a template's name is letters, digits, spaces, dots, dashes and underscores: ".hidden")"},
      {{{"name", "../up"}, {"from", 0}, {"to", 10}},
       R"(a template's name is letters, digits, spaces, dots, dashes and underscores: "../up")"},
      {{{"name", "Intro 2.1"}, {"from", 10}, {"to", 10}}, "to comes after from"},
      {{{"name", "Intro 2.1"}, {"from", 400}, {"to", 500}}, "no clip starts between 400 and 500"},
      {{{"name", "Intro 2.1"},
        {"from", 0},
        {"to", 240},
        {"slots", {{{"name", "s"}, {"type", "text"}, {"clip", "c999"}, {"field", "src"}}}}},
       "slot s: c999 is not a clip saved in the template"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    json env = op("template.save", c.args);
    // A call that wrongly succeeds has no error and reads as an empty string, so it fails the
    // comparison too.
    EXPECT_EQ(env.value("error", ""), c.error) << env.dump();
  }
  // This must stand before the save below, which does make the folder. Until then no refusal may
  // have left even an empty one.
  EXPECT_FALSE(fs::exists(dir1() / "Templates"));

  // Named slots: two entries of one name make one slot with two targets.
  const auto& clips = e->Get(tl)->timeline->clips;
  std::string shot, sound;
  // The linked pair starts on the same frame, so the track tells picture from sound. The ids have
  // to be looked up because a slot names its clip by the id it has on the timeline.
  for (const engine::Clip& c : clips)
    if (c.at == 239) (c.track == "V1" ? shot : sound) = c.id;
  json env = op("template.save",
                {{"name", "Intro 2.1"},
                 {"from", 0},
                 {"to", 240},
                 {"slots",
                  {{{"name", "shot"}, {"type", "media"}, {"clip", shot}, {"field", "src"}},
                   {{"name", "shot"}, {"type", "media"}, {"clip", sound}, {"field", "src"}}}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  // Slots that are given replace those worked out from the clips: all five clips are saved, yet
  // only "shot" can be filled.
  ASSERT_EQ(env["result"]["slots"].size(), 1u);
  EXPECT_EQ(env["result"]["slots"][0]["default"], "s1");
  EXPECT_EQ(env["result"]["slots"][0]["targets"].size(), 2u);
}

// The name is tried from both sides: from a clip on the timeline when saving, and from a
// template's file when applying.
TEST_F(TemplateSaveApply, CompositionNamesThatLeaveTheirFolderAreRefused) {
  // A clip naming a composition outside the Motion folder.
  paste(json::parse(R"([{"track": "V1", "src": "", "at": 500, "in": 0, "len": 10,
                         "motion": {"name": "../escape"}}])"));
  // The range holds just the clip at 500, so the refusal can only come from its composition's
  // name.
  json env = op("template.save", {{"name", "Bad"}, {"from", 500}, {"to", 510}});
  EXPECT_EQ(env.value("error", ""),
            R"(the composition "../escape" is not a name in the Motion folder)");
  EXPECT_FALSE(fs::exists(dir1() / "Templates" / "Bad"));

  // A template file naming one; its copy lies where the name leads.
  writeFile(dir1() / "Templates" / "evil" / "Motion" / "x" / "index.html", "<html></html>");
  // From Templates/evil/Motion, "../../outside" climbs to Templates and then enters this folder.
  // As a page does exist there, the refusal below cannot be put down to a missing file.
  writeFile(dir1() / "Templates" / "outside" / "index.html", "<html></html>");
  writeFile(dir1() / "Templates" / "evil" / "template.json",
            json{{"name", "evil"},
                 {"fps", 25},
                 {"len", 10},
                 {"items",
                  {{{"id", "t1"},
                    {"track", "V1"},
                    {"src", ""},
                    {"len", 10},
                    {"motion", {{"name", "../../outside"}}}}}},
                 {"slots", json::array()}}
                .dump());
  env = op("template.apply", {{"name", "evil"}});
  EXPECT_EQ(env.value("error", ""), "the template evil has lost its composition ../../outside");
  EXPECT_FALSE(fs::exists(dir1() / "outside"));
  EXPECT_FALSE(fs::exists(dir1() / "Motion" / "outside"));
}

// Starts from the bare fixture with nothing on the timeline, so each test lays down only what it
// needs.
struct TemplateApply : testing::TemplateOps {
  json apply(json args) {
    json env = op("template.apply", args);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the answer. A test therefore goes on after a failure here.
    EXPECT_EQ(env["status"], "ok") << env.dump();
    return env;
  }
};

// Applies one template three times: with no compositions made yet, with the starters' pages
// unchanged, and with one of them edited.
TEST_F(TemplateApply, BuiltInsMakeTheirCompositionsFromStartersAndReuseThem) {
  // With no track asked, the chapter card goes above this shot, not into it.
  paste(json::parse(R"([{"track": "V1", "src": "s1", "at": 0, "in": 0, "len": 200}])"));
  // The card would cover V1 from 50 to 125, inside the shot that runs to 200, so the whole
  // template moves up one track: the card to V2 and the lower third to V3.
  json env = apply({{"name", "documentary-interview"},
                    {"at", 50},
                    {"values", {{"name", "Ada Okafor"}, {"role", "Archivist"}}}});
  EXPECT_EQ(env["warnings"], json({"slot interview (The interview shot) was not given: what it "
                                   "fills is left out"}));
  const json& r = env["result"];
  EXPECT_EQ(r["compositions"],
            json({{"title-card", "title-card"}, {"lower-third", "lower-third"}}));
  // The length is still the template's own. The lower third ends at 225, but the missing interview
  // would have run to 250.
  EXPECT_EQ(r["len"], 250);
  EXPECT_EQ(env["note"],
            "Change any of it as usual: motion.set for a motion clip's words and colours, the "
            "clips themselves for timing");
  // The shot already there plus the two motion clips; the interview has no source and is not laid.
  ASSERT_EQ(e->Get(tl)->timeline->clips.size(), 3u);
  ASSERT_EQ(r["clips"].size(), 2u);
  auto card = clipOf(e, tl, r["clips"][0]);
  auto lower = clipOf(e, tl, r["clips"][1]);
  ASSERT_TRUE(card && lower);
  EXPECT_EQ(card->motion->params.at("title"), "CHAPTER ONE");  // the default words
  EXPECT_EQ(lower->motion->params.at("name"), "Ada Okafor");
  EXPECT_EQ(lower->motion->params.at("role"), "Archivist");
  EXPECT_EQ(card->track + lower->track, "V2V3");
  EXPECT_TRUE(fs::exists(dir1() / "Motion" / "title-card" / "index.html"));

  // Still the starters' pages: used again, on the tracks asked for.
  env = apply({{"name", "documentary-interview"},
               {"at", 300},
               {"track", "V3"},
               {"values", {{"interview", "s1"}}}});
  // The same names come back, so no second copy of either page was made.
  EXPECT_EQ(env["result"]["compositions"],
            json({{"title-card", "title-card"}, {"lower-third", "lower-third"}}));
  // The interview needs 175 frames and s1 has 200, so it is not cut short and nothing is warned
  // about.
  EXPECT_FALSE(env.contains("warnings")) << env.dump();
  std::vector<std::string> tracks;
  for (const json& id : env["result"]["clips"]) tracks.push_back(clipOf(e, tl, id)->track);
  std::sort(tracks.begin(), tracks.end());
  // With a track asked for, the template's V1 lands on V3 and its V2 on V4: card and interview
  // share V3, and the lower third goes above them.
  EXPECT_EQ(tracks, (std::vector<std::string>{"V3", "V3", "V4"}));

  // Changed in place, the page is no longer the starter's.
  writeFile(dir1() / "Motion" / "title-card" / "index.html", "<html>mine</html>");
  // The edited page belongs to the project now, so the starter comes in beside it under a free
  // name, while the untouched lower-third is still reused.
  env = apply({{"name", "documentary-interview"}, {"at", 600}});
  EXPECT_EQ(env["result"]["compositions"]["title-card"], "title-card-2");
  EXPECT_EQ(env["result"]["compositions"]["lower-third"], "lower-third");
}

// documentary-interview without its shot lays its card on its V1 over 0 to
// 75 and the lower third on its V2 over 100 to 225; with no track asked it
// goes up as far as it must to cover nothing, and leaves what is there whole.
TEST_F(TemplateApply, WithNoTrackAskedItGoesWhereEveryPictureTrackHasRoom) {
  // Both clips move up by the same number of tracks. In the fourth case V1 is taken until 114,
  // which stops the card; one track up, the lower third at 100 to 225 would hit the clip on V3 at
  // 100 to 150; two up, the card at 0 to 75 fits before that clip and the lower third has V4 to
  // itself.
  struct Case {
    const char* name;
    json ops;
    std::string card, lower;
  } cases[] = {
      {"an empty timeline", json::array(), "V1", "V2"},
      {"a shot on V1 under the card", json::parse(R"([{"op": "timeline.paste", "at": 0, "items": [
         {"track": "V1", "src": "s1", "in": 0, "len": 114}]}])"),
       "V2", "V3"},
      {"a clip on V2 under neither", json::parse(R"([{"op": "timeline.paste", "at": 0, "items": [
         {"track": "V2", "src": "s1", "in": 0, "len": 50}]}])"),
       "V1", "V2"},
      {"V1 taken, and V3 under the lower third one track up",
       json::parse(R"([{"op": "timeline.paste", "at": 0, "items": [
         {"track": "V1", "src": "s1", "in": 0, "len": 114},
         {"track": "V3", "src": "s1", "in": 0, "len": 50, "at": 100}]}])"),
       "V3", "V4"},
      {"an empty V1, locked",
       json::parse(R"([{"op": "timeline.track_lock", "track": "V1", "on": true}])"), "V2", "V3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own timeline, so clips and locks do not carry over. Its rate is the
    // template's 25, which keeps the expected frames unscaled.
    json made = op("timeline.new", {{"name", c.name}, {"fps", 25}});
    ASSERT_EQ(made["status"], "ok") << made.dump();
    const std::string fresh = made["result"]["id"];
    if (!c.ops.empty()) {
      json env = post("/api/timelines/" + fresh + "/edit", json{{"ops", c.ops}}.dump());
      ASSERT_EQ(env["status"], "ok") << env.dump();
    }
    // Taken by value, so that it still holds the old clips after the apply.
    const auto before = e->Get(fresh)->timeline->clips;
    json env = apply({{"name", "documentary-interview"}, {"timeline", fresh}, {"at", 0}});
    const json& ids = env["result"]["clips"];
    ASSERT_EQ(ids.size(), 2u) << env.dump();
    auto card = clipOf(e, fresh, ids[0]);
    auto lower = clipOf(e, fresh, ids[1]);
    ASSERT_TRUE(card && lower);
    EXPECT_EQ(std::make_tuple(card->track, card->at, card->len), std::make_tuple(c.card, 0, 75));
    EXPECT_EQ(std::make_tuple(lower->track, lower->at, lower->len),
              std::make_tuple(c.lower, 100, 125));
    for (const engine::Clip& was : before) {
      auto now = clipOf(e, fresh, was.id);
      ASSERT_TRUE(now) << was.id;
      // The whole clip is compared, so a trim or a move of what was there fails as surely as its
      // removal.
      EXPECT_EQ(*now, was);
    }
  }
}

// The template is made at 25 fps and the timeline runs at 50, so every time is doubled: the length
// of 300 becomes 600.
TEST_F(TemplateApply, RescalesTimingToTheTimelinesRateAndShortensForShortSources) {
  json made = op("timeline.new", {{"name", "Fifty"}, {"fps", 50}});
  ASSERT_EQ(made["status"], "ok") << made.dump();
  const std::string fifty = made["result"]["id"];
  json env = apply({{"name", "film-title-sequence"},
                    {"timeline", fifty},
                    {"values", {{"plate", "s1"}, {"grain", "0.5"}}}});
  EXPECT_EQ(env["warnings"], json({"s1 is shorter (200 frames) than its place in the template "
                                   "(300): it ends early"}));
  EXPECT_EQ(env["result"]["len"], 600);
  std::vector<engine::Clip> clips;
  for (const json& id : env["result"]["clips"]) clips.push_back(*clipOf(e, fifty, id));
  ASSERT_EQ(clips.size(), 3u);
  std::sort(clips.begin(), clips.end(), [](auto& a, auto& b) { return a.at < b.at; });
  const engine::Clip& plate = clips[0];
  EXPECT_EQ(plate.src, "s1");
  // The plate's place is 600 frames long, but s1's 200 frames last only 400 of this timeline. The
  // warning counts at the template's rate, 200 against 300.
  EXPECT_EQ(plate.len, 400);
  EXPECT_EQ(plate.fade_in, 24);
  // The last scale key keeps its doubled place, past the clip's early end, so the push-in runs at
  // its intended speed and is simply cut off.
  EXPECT_EQ(plate.anim.at("scale")[1].f, 600);
  EXPECT_EQ(plate.fx[0].amount, 0.5);  // the number slot given as text
  // The credit goes from 25 and 100 frames to 50 and 200, the title from 150 and 125 to 300 and
  // 250.
  EXPECT_EQ(std::make_pair(clips[1].at, clips[1].len), std::make_pair(int64_t(50), int64_t(200)));
  EXPECT_EQ(std::make_pair(clips[2].at, clips[2].len), std::make_pair(int64_t(300), int64_t(250)));
}

TEST_F(TemplateApply, RefusesValuesItsSlotsCannotTake) {
  // Its only item waits for a media slot with no default, so applying it without values leaves no
  // clip to lay.
  writeFile(dir1() / "Templates" / "shots" / "template.json",
            json{{"name", "shots"},
                 {"fps", 25},
                 {"len", 10},
                 {"items", {{{"id", "t1"}, {"track", "V1"}, {"src", ""}, {"len", 10}}}},
                 {"slots",
                  {{{"name", "shot"},
                    {"type", "media"},
                    {"targets", {{{"item", "t1"}, {"field", "src"}}}}}}}}
                .dump());
  struct Case {
    json args;
    std::string error;  // empty: lands
  } cases[] = {
      {{{"name", "nothing"}}, ""},
      {{{"name", "documentary-interview"}, {"values", {{"nope", 1}}}},
       "documentary-interview has no slot \"nope\"; it has: interview, chapter, chapter_line, "
       "name, role, accent"},
      {{{"name", "documentary-interview"}, {"values", {{"interview", "s404"}}}},
       "slot interview: no source \"s404\" (inspect what=sources lists them)"},
      {{{"name", "documentary-interview"}, {"values", {{"accent", "#12345"}}}},
       "slot accent takes a colour as #rrggbb"},
      {{{"name", "documentary-interview"}, {"values", {{"accent", "#AbCd0f"}}}}, ""},
      {{{"name", "film-title-sequence"}, {"values", {{"grain", "lots"}}}},
       "slot grain takes a number"},
      {{{"name", "shots"}}, "nothing to lay down: give its media slots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // Read afresh for each case, as the one that lands raises the revision for those after it.
    const int64_t before = rev();
    json env = op("template.apply", c.args);
    // Only the start of this message is compared: it goes on to list the other templates, with the
    // project's own before the built-in ones.
    if (c.args["name"] == "nothing") {
      EXPECT_TRUE(
          env.value("error", "")
              .starts_with("no template \"nothing\": there are shots, documentary-interview, "));
      continue;
    }
    EXPECT_EQ(env.value("error", ""), c.error) << env.dump();
    // A refusal must leave the revision as it was, while a case with no error adds exactly one.
    EXPECT_EQ(rev(), before + (c.error.empty() ? 1 : 0));
  }
  const auto& clips = e->Get(tl)->timeline->clips;
  // The colour is kept as it was typed; mixed case is accepted and not changed to lower case.
  bool coloured = std::any_of(clips.begin(), clips.end(), [](const engine::Clip& c) {
    return c.motion && c.motion->params.count("accent") &&
           c.motion->params.at("accent") == "#AbCd0f";
  });
  EXPECT_TRUE(coloured);
}

TEST_F(TemplateApply, WarnsWhenMadeForAnotherFrameShape) {
  json env = apply({{"name", "social-vertical"}, {"values", {{"clip1", "s1"}}}});
  // At least one and not exactly one, because clip2 and clip3 are not given and may bring warnings
  // of their own. The frame shape comes first.
  ASSERT_GE(env["warnings"].size(), 1u);
  EXPECT_EQ(env["warnings"][0],
            "made for 9:16; this timeline is 16:9 (timeline.format aspect changes it)");
}

// A script's apply lands in a proposal; the clips it names are the
// proposal's, the live timeline stays as it was.
TEST_F(TemplateApply, AScriptsApplyGoesIntoAProposalAndNamesItsClips) {
  std::optional<engine::Timeline> after;
  const json r = asScriptsProposal("template.apply", R"({"name": "tutorial-callouts"})", after);
  // Without a proposal there is no timeline to look in, so the test has to stop here.
  ASSERT_TRUE(after) << r.dump();
  ASSERT_EQ(r["clips"].size(), 3u);  // the screen recording has no source
  for (const json& id : r["clips"]) {
    const auto& clips = after->clips;
    // The ids are looked up in the proposal's timeline, and each must belong to a motion clip,
    // since those are the only items that can land without a source.
    EXPECT_TRUE(std::any_of(clips.begin(), clips.end(), [&](const engine::Clip& c) {
      return c.id == id && c.motion;
    })) << id;
  }
}

}  // namespace
}  // namespace tulvo::oprun
