/*
 * Calls the inspect tool on a fixture project and checks the JSON, the note and the step text that
 * come back. The artist's edits go straight to the engine through liveRow, liveMarker and
 * liveInsert, while the agent's go through the edit tool; the activity test rests on that split.
 * Calls that pass "r1" act as that run, and lastStep then reads what the call logged there. The
 * transcript and source tests put their data into the engine by hand, and the last test makes real
 * media with ffmpeg and waits for the background preparation.
 */
#include "internal/server/agent/tools/inspect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "internal/server/agent/tools/tools_fixture_test.h"
#include "internal/server/audiofx/hearings.h"
#include "internal/server/projects/imports.h"
#include "internal/server/services.h"

namespace tulvo::tools {
namespace {

using testing::json;

// Adds run "r1" before the test body, so a call can name it and leave a step there. The base SetUp
// goes first because the run is added to the project it builds.
struct Inspect : testing::ToolsFixture {
  void SetUp() override {
    ToolsFixture::SetUp();
    addRun("r1");
  }
  // n clips of s1, two frames each, end to end from frame 0, by the artist.
  void liveRow(int n) {
    engine::Request req{.by = "you"};
    for (int i = 0; i < n; ++i) {
      engine::Op o;
      o.op = "insert";
      o.src = "s1";
      // Clip i covers frames 2i to 2i+2, so liveRow(45) ends at frame 90 and clip 40 starts at 80.
      // The paging and length checks below count on this.
      o.at = 2 * i;
      o.len = 2;
      o.a = "-";
      req.ops.push_back(o);
    }
    auto r = e->Apply(tl, req);
    ASSERT_TRUE(r && r->status == engine::Outcome::ok);
  }
  void liveMarker(int64_t at, const std::string& note, bool agent) {
    engine::Op o;
    o.op = "marker";
    o.at = at;
    o.name = "look";
    o.note = note;
    o.agent = agent;
    auto r = e->Apply(tl, engine::Request{.by = "you", .ops = {o}});
    ASSERT_TRUE(r && r->status == engine::Outcome::ok);
  }
  // Gives an empty string both for a run that is not found and for one without steps.
  std::string lastStep(const std::string& run) {
    auto r = runs::AgentsOf(s).Get(run);
    return r && !r->steps.empty() ? r->steps.back().text : "";
  }
};

// The refusal is compared whole, so a new value of what, or a change in their order, has to be
// made here too.
const std::string kWhats =
    "inspect reads what=project, timeline, clips, sources, transcript, activity, checks, brief, "
    "ops, fonts, sfx, renders, proposals, style, skills, devices or account";

TEST_F(Inspect, AWhatNotInTheTableOrANeighbourNotHereFails) {
  // Names match by exact case and type: a missing what, "Project" and the number 3 get the same
  // refusal as an unknown word.
  for (const json& args :
       {json::object(), json{{"what", "Project"}}, json{{"what", 3}}, json{{"what", "everything"}}})
    EXPECT_EQ(failure("inspect", args), kWhats) << args.dump();
  // A timeline that is named but not found is an error; these reads don't fall back to the current
  // one.
  for (const char* what : {"timeline", "clips", "checks", "transcript"})
    EXPECT_EQ(failure("inspect", {{"what", what}, {"timeline", "nope"}}), "no timeline \"nope\"")
        << what;
}

// An account that answers a fixed status.
struct heldAccount : server::Account {
  // Tests change this through their own shared pointer after the host has the account, and the
  // next Status call returns the new value.
  json status;
  json Status() override { return status; }
  std::string UserID() override { return status.value("user", json::object()).value("id", ""); }
  std::string Cloud() override { return ""; }
  errs::Result<std::string> AccessToken(std::stop_token) override { return std::string("t"); }
};

TEST_F(Inspect, AccountSaysWhoIsSignedInAndNothingMore) {
  EXPECT_EQ(ok("inspect", {{"what", "account"}}), (json{{"signed_in", false}}));
  auto acct = std::make_shared<heldAccount>();
  s.host->Acct = acct;
  // The device and the pending user code are in the status but must not reach the answer.
  // Comparing the whole object catches a key that slips through.
  acct->status = {{"state", "waiting"}, {"signed_in", false}, {"device", "d1"},
                  {"pending", {{"user_code", "ABCD-EFGH"}}}};
  EXPECT_EQ(ok("inspect", {{"what", "account"}}), (json{{"signed_in", false}}));
  // Signed in, the name and email are passed on, while the user id, device and state stay out.
  acct->status = {{"state", "signed_in"},
                  {"signed_in", true},
                  {"device", "d1"},
                  {"user", {{"id", "u1"}, {"email", "ada@example.com"}, {"name", "Ada L"}}}};
  EXPECT_EQ(ok("inspect", {{"what", "account"}}),
            (json{{"signed_in", true}, {"name", "Ada L"}, {"email", "ada@example.com"}}));
  s.host->Acct = nullptr;
}

TEST_F(Inspect, SfxListsTheLibraryInPagesAtTheViewsRate) {
  auto out = call("inspect", {{"what", "sfx"}, {"q", "whoosh"}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->Note, "Bring them in with import kind=sfx ids=[...]");
  const json& got = out->Result;
  EXPECT_EQ(got["page"], 1);
  EXPECT_EQ(got["pages"], 1);
  ASSERT_EQ(got["sfx"].size(), 4u);
  const json& hit = got["sfx"][3];
  EXPECT_EQ(hit["id"], "whoosh_hit");
  // 0.5 × 25 is 12.5, and the answer rounds it up.
  EXPECT_EQ(hit["hit_frame"], 13);  // 0.5 s at 25 fps
  EXPECT_EQ(hit["length_frames"], 37);
  EXPECT_EQ(ok("inspect", {{"what", "sfx"}})["sfx"].size(), 26u);
  // A page past the end is an empty list with the true page count, not an error. The 26 sounds fit
  // on one page, so page 2 is already past it.
  const json past = ok("inspect", {{"what", "sfx"}, {"page", 2}});
  EXPECT_TRUE(past["sfx"].empty());
  EXPECT_EQ(past["pages"], 1);
}

TEST_F(Inspect, ProjectAndTimelineInBriefAndWhole) {
  liveRow(45);
  json project = ok("inspect", {{"what", "project"}}, "r1");
  // The brief form gives its fields at the top level, without a "project" key.
  EXPECT_FALSE(project.contains("project"));
  EXPECT_EQ(project["sources"], 1);
  EXPECT_EQ(project["you_are_in"], tl);
  EXPECT_EQ(project["settings"]["fps"], 25);
  EXPECT_TRUE(project["timelines"].is_array());
  EXPECT_EQ(lastStep("r1"), "Read the project");

  json brief = ok("inspect", {{"what", "timeline"}}, "r1");
  EXPECT_EQ(brief["length"], 90);
  EXPECT_EQ(brief["shots_on_v1"], 45);
  EXPECT_EQ(brief["revision"], rev());
  EXPECT_FALSE(brief.contains("clips"));
  // The 90 frames at 25 fps are 3 seconds and 15 frames.
  EXPECT_EQ(lastStep("r1"), "Read the timeline · 00:00:03:15");

  // Full detail lists the clips 40 to a page, so page 2 of 45 holds the last 5 and begins with
  // clip 40, at frame 80.
  json whole = ok("inspect", {{"what", "timeline"}, {"detail", "full"}, {"page", 2}});
  EXPECT_EQ(whole["clips"].size(), 5u);
  EXPECT_EQ(whole["pages"], 2);
  EXPECT_EQ(whole["page"], 2);
  EXPECT_EQ(whole["frames"], 90);
  EXPECT_EQ(whole["clips"][0]["at"], 80);
}

TEST_F(Inspect, ClipsArePagedAndFiltered) {
  liveRow(65);
  // The page cases fix how odd input is read: 2.9 is cut to 2; zero, a negative number and a
  // string give page 1; 1e300 is capped at 1000000000000. A page past the end keeps the number
  // asked for and lists nothing.
  struct Case {
    json args;
    size_t listed;
    // The count is taken after the filters and before paging. From 10 to 20 matches the clips at
    // 10, 12, 14, 16 and 18, so it is 5 on a single page, while no filter gives 65 with 60 listed.
    // No match still counts as one page.
    int64_t count, page, pages;
  } cases[] = {
      {{}, 60, 65, 1, 2},
      {{{"page", 2}}, 5, 65, 2, 2},
      {{{"page", 2.9}}, 5, 65, 2, 2},
      {{{"page", 0}}, 60, 65, 1, 2},
      {{{"page", -3}}, 60, 65, 1, 2},
      {{{"page", "2"}}, 60, 65, 1, 2},
      {{{"page", 3}}, 0, 65, 3, 2},
      {{{"page", 1e300}}, 0, 65, 1000000000000, 2},
      // from at a clip's end and to at a clip's start leave those clips out
      {{{"from", 10}, {"to", 20}}, 5, 5, 1, 1},
      {{{"track", "A1"}}, 0, 0, 1, 1},
      {{{"track", "V1"}, {"to", 4}}, 2, 2, 1, 1},
  };
  for (const auto& c : cases) {
    json args = c.args;
    // The case written as {} holds a null json, which this assignment turns into an object.
    args["what"] = "clips";
    json got = ok("inspect", args);
    EXPECT_EQ(got["clips"].size(), c.listed) << args.dump();
    EXPECT_EQ(got["count"], c.count) << args.dump();
    EXPECT_EQ(got["page"], c.page) << args.dump();
    EXPECT_EQ(got["pages"], c.pages) << args.dump();
  }
  // With to=2 only the clip at frame 0 is left, since the next one starts at 2.
  json concise = ok("inspect", {{"what", "clips"}, {"to", 2}});
  ASSERT_EQ(concise["clips"].size(), 1u);
  const json& clip = concise["clips"][0];
  EXPECT_EQ(clip["name"], "interview");
  EXPECT_TRUE(clip.contains("record"));
  EXPECT_FALSE(clip.contains("has"));
  const std::string id = clip["id"];
  // q reads the whole record, whatever the detail, in any case.
  json found = ok("inspect", {{"what", "clips"}, {"q", "INTERVIEW"}});
  // Each clip comes from the one source, whose name matches whatever the case, so the whole row is
  // found.
  EXPECT_EQ(found["count"], 65);
  found = ok("inspect", {{"what", "clips"}, {"q", id}, {"detail", "full"}});
  // At least one rather than exactly one, because q searches the whole record and a short id can
  // also turn up inside another clip's.
  EXPECT_GE(found["count"].get<int64_t>(), 1);
  EXPECT_EQ(found["clips"][0]["id"], id);
}

TEST_F(Inspect, ActivityAnswersOnlyWhatCameSinceTheThreadLastAsked) {
  liveInsert(0, 10);
  // Both markers are made by "you"; the agent flag alone puts this one, and not the next, into
  // notes_for_you.
  liveMarker(5, "check this cut", true);
  liveMarker(7, "mine", false);
  json first = ok("inspect", {{"what", "activity"}}, "r1");
  EXPECT_EQ(first["since_revision"], 0);
  // One insert and two markers, each applied as its own request, make three steps.
  EXPECT_EQ(first["steps"].size(), 3u);
  EXPECT_EQ(first["steps"][0]["by"], "you");
  EXPECT_TRUE(first["steps"][0].contains("ops"));
  ASSERT_EQ(first["notes_for_you"].size(), 1u);
  EXPECT_EQ(first["notes_for_you"][0]["note"], "check this cut");
  EXPECT_EQ(first["notes_for_you"][0]["timecode"], "01:00:00:05") << "from the timeline's start";
  EXPECT_EQ(lastStep("r1"), "Caught up with what you did");

  // The first call moved this thread's mark to the current revision, so asking again at once finds
  // nothing new.
  json again = ok("inspect", {{"what", "activity"}}, "r1");
  EXPECT_EQ(again["since_revision"], rev());
  EXPECT_TRUE(again["steps"].empty());
  // The agent's own edits are not news to it.
  ok("edit", {{"ops", {insert(10, 5)}}}, "r1");
  liveInsert(20, 5);
  // Only the artist's insert at 20 is news here. The thread without a run, further down, has not
  // asked before and gets that insert with the three earlier steps, four in all.
  json later = ok("inspect", {{"what", "activity"}}, "r1");
  EXPECT_EQ(later["steps"].size(), 1u);
  EXPECT_EQ(later["proposal"]["status"], "open");
  // Another thread has its own memory.
  EXPECT_EQ(ok("inspect", {{"what", "activity"}})["steps"].size(), 4u);
}

TEST_F(Inspect, OpsAnswerADefinitionOrASearchWithScriptCalls) {
  // The query is trimmed, and an exact op name then answers with that op's definition instead of a
  // list of matches.
  json def = ok("inspect", {{"what", "ops"}, {"q", " text.add "}}, "r1");
  EXPECT_EQ(def["name"], "text.add");
  EXPECT_EQ(lastStep("r1"), "Read up on text.add");

  auto search = call("inspect", {{"what", "ops"}, {"q", "text"}}, "r1");
  ASSERT_TRUE(search);
  EXPECT_GT(search->Result["count"].get<int64_t>(), 1);
  // The list stops at 30 ops, however many the search finds.
  EXPECT_LE(search->Result["ops"].size(), 30u);
  EXPECT_TRUE(search->Result["ops"][0].contains("use"));
  EXPECT_FALSE(search->Result["vocabulary"].empty());
  EXPECT_EQ(search->Note,
            "An exact op name (q=text.add) gives its fields, units, ranges and examples");
  EXPECT_TRUE(lastStep("r1").starts_with("Looked up “text” · "));

  // Queries are trimmed and matched in any case, one query can give several calls, and the order
  // of the calls is checked too. An unknown word and an empty query both give none.
  struct Case {
    const char* q;
    std::vector<std::string> calls;
  } cases[] = {
      {"record the screen",
       {"tulvo.stage.record(name, steps, setup=None)",
        "tulvo.stage.look(steps=None, path=None, setup=None)"}},
      {"add_frames", {"tl.add_frames(frames, fps=None, at=None, length=None)"}},
      {"  BPM ", {"tulvo.analyse.sound(src)"}},
      {"mix", {"tulvo.analyse.mix()"}},
      {"zzz", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const json& h : scriptHelpers(c.q)) got.push_back(h["call"]);
    EXPECT_EQ(got, c.calls) << c.q;
  }
  auto helped = call("inspect", {{"what", "ops"}, {"q", "screen"}});
  ASSERT_TRUE(helped);
  // Script helpers that match the search come under in_run beside the ops, and the note then gains
  // its ending about help.
  EXPECT_EQ(helped->Result["in_run"].size(), 2u);
  EXPECT_TRUE(helped->Note.ends_with("(help(tulvo.stage) in run prints one)"));
}

TEST_F(Inspect, BriefChecksTranscriptAndStyle) {
  EXPECT_EQ(ok("inspect", {{"what", "brief"}}, "r1"),
            (json{{"brief", json::array()},
                  {"note", "no proposal yet: send brief with your first edit"}}));
  EXPECT_EQ(steps("r1"), 0) << "no step without a proposal";

  liveInsert(0, 10);
  EXPECT_TRUE(ok("inspect", {{"what", "checks"}}, "r1")["findings"].is_array());
  EXPECT_TRUE(lastStep("r1").starts_with("Ran the checks · "));

  // No words are known for the clip in the cut, yet the call succeeds: zero lines, zero words,
  // still one page, and a note on how to get words.
  auto said = call("inspect", {{"what", "transcript"}});
  ASSERT_TRUE(said);
  EXPECT_EQ(said->Result["count"], 0);
  EXPECT_EQ(said->Result["words"], 0);
  EXPECT_EQ(said->Result["pages"], 1);
  EXPECT_EQ(said->Note,
            "Nothing said is known here: media.transcribe hears a source, media.subtitles reads "
            "one in");
  EXPECT_TRUE(ok("inspect", {{"what", "style"}}).is_object());
  EXPECT_FALSE(ok("inspect", {{"what", "fonts"}})["builtin"].empty());
  EXPECT_TRUE(call("inspect", {{"what", "skills"}}));
}

TEST_F(Inspect, TranscriptLinesFromTheWordsHeard) {
  // Lines are set in source frames. The clip inserted below starts at frame 0 of both source and
  // timeline, so the numbers carry over unchanged. The 50 frames between the two lines are well
  // over the 0.7 second pause, 17.5 frames at 25 fps, so they stay two transcript lines.
  engine::Line a{.in = 0, .out = 10, .text = "hello there"};
  engine::Line b{.in = 60, .out = 70, .text = "later words", .speaker = "Ann"};
  ASSERT_TRUE(e->SetLines("s1", {a, b}));
  liveInsert(0, 100);
  json whole = ok("inspect", {{"what", "transcript"}, {"detail", "full"}});
  ASSERT_EQ(whole["count"], 2) << whole.dump();
  EXPECT_EQ(whole["words"], 4);
  const json& first = whole["lines"][0];
  EXPECT_EQ(first["at"], 0);
  EXPECT_EQ(first["tc"], "00:00:00:00");
  EXPECT_EQ(first["text"], "hello there");
  // A word is given as its timeline frame, a space and the word itself.
  EXPECT_EQ(first["words"][0], "0 hello");
  EXPECT_EQ(first["src"], "s1");
  EXPECT_EQ(whole["lines"][1]["speaker"], "Ann");
  json found = ok("inspect", {{"what", "transcript"}, {"q", "LATER"}});
  ASSERT_EQ(found["count"], 1);
  // Without full detail a line carries no word list, even when it was found by q.
  EXPECT_FALSE(found["lines"][0].contains("words"));
}

TEST_F(Inspect, SourcesInRowsWithWhatTheImportPrepared) {
  engine::Source fresh;
  fresh.id = "s2";
  fresh.name = "red car";
  fresh.frames = 50;
  fresh.fps = 25;
  fresh.w = 1920;
  fresh.h = 1080;
  fresh.imported = true;
  fresh.index.sound = engine::SoundBrief{.level_db = -20, .pauses = 2, .bpm = 120};
  // Both shots are described, but only the first contains "red car". That is why described is 2
  // below while seen has one entry.
  fresh.shots = {{.from = 0, .to = 10, .text = "A red car turns"},
                 {.from = 10, .to = 20, .text = "a red bus"}};
  e->AddSources(engine::Bin{.id = "b1", .name = "Shoot"}, {fresh});

  auto all = call("inspect", {{"what", "sources"}}, "r1");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->Result["count"], 2);
  EXPECT_EQ(lastStep("r1"), "Looked through the sources · 2");
  auto found = call("inspect", {{"what", "sources"}, {"q", "red car"}});
  ASSERT_TRUE(found);
  ASSERT_EQ(found->Result["count"], 1);
  const json& row = found->Result["sources"][0];
  // The row's name is the source's id, not the display name "red car".
  EXPECT_EQ(row["name"], "s2");
  EXPECT_EQ(row["size"], "1920x1080");
  EXPECT_EQ(row["described"], 2);
  ASSERT_EQ(row["seen"].size(), 1u);
  EXPECT_EQ(row["seen"][0]["text"], "A red car turns");
  EXPECT_EQ(row["heard"]["bpm"], 120);
  // A source still being prepared is listed all the same: it has the preparing flag, lacks the
  // sheet key and is named in the note.
  EXPECT_EQ(row["preparing"], true);
  EXPECT_FALSE(row.contains("sheet"));
  EXPECT_NE(found->Note.find("Still being read for you (its sound and sheet are worked out when "
                             "you ask, a little slower): s2."),
            std::string::npos);
  EXPECT_NE(found->Note.find("at 25 fps"), std::string::npos);

  // Full detail gives the source record, with keys such as shot and width in place of the row's
  // name and size.
  json whole = ok("inspect", {{"what", "sources"}, {"q", "red"}, {"detail", "full"}});
  EXPECT_EQ(whole["sources"][0]["shot"], "s2");
  EXPECT_EQ(whole["sources"][0]["width"], 1920);
}

// The project's own services, whose background preparation hears and
// sheets what comes in.
struct InspectPrepared : Inspect {
  // The services hook goes in before Inspect::SetUp, so that it is already there when the base
  // fixture sets up the project.
  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    Inspect::SetUp();
  }
};

TEST_F(InspectPrepared, SourcesCarryTheKeptSheetAndQuietStretchesOncePrepared) {
  // The files lie under the project's own folder, because the source below names them by paths
  // relative to it.
  const std::filesystem::path cache = std::filesystem::path(p->Where) / "cache/talk";
  std::filesystem::create_directories(cache);
  // Fourteen half-second tones, each followed by a second of silence.
  const std::string make =
      "ffmpeg -v error -y -nostdin -f lavfi -i testsrc2=size=320x180:rate=25 -f lavfi -i "
      "\"aevalsrc=sin(2*PI*440*t)*lt(mod(t\\,1.5)\\,0.5):s=48000:d=21\" -t 21 -map 0:v "
      "-c:v libx264 -pix_fmt yuv420p " +
      (cache / "plate.mp4").string() + " -map 1:a -c:a aac " + (cache / "audio.m4a").string() +
      " </dev/null";
  // Needs an ffmpeg on the path that can encode H.264 and AAC; without one the test fails here.
  ASSERT_EQ(std::system(make.c_str()), 0);
  engine::Source talk;
  talk.id = "talk";
  talk.name = "talk";
  // 21 seconds at 25 fps, the length of the media just made.
  talk.frames = 525;
  talk.fps = 25;
  talk.w = 320;
  talk.h = 180;
  talk.imported = true;
  talk.audio = "cache/talk/audio.m4a";
  talk.media = {{.key = "plate", .kind = "plate", .url = "cache/talk/plate.mp4"}};
  e->AddSources(engine::Bin{.id = "media", .name = "Media"}, {talk});
  projects::ImportsOf(s).Prepare();
  // Preparation runs in the background, so this polls every 20 ms until nothing is pending and
  // fails the test after 60 seconds.
  for (auto by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !projects::ImportsOf(s).Preparing().empty();
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    ASSERT_LT(std::chrono::steady_clock::now(), by) << "talk was never prepared";

  json row = ok("inspect", {{"what", "sources"}, {"q", "talk"}})["sources"][0];
  EXPECT_EQ(row["sheet"], true);
  EXPECT_FALSE(row.contains("preparing"));
  // The expected values come from the hearing that preparation saved beside the media, so the row
  // is checked against that data and not against a guess at how many silences are detected.
  auto kept = audiofx::ReadHearing((cache / "heard.json").string());
  ASSERT_TRUE(kept) << kept.error().message();
  // More than twelve are needed for the limit of twelve in pauses_at to show, and for begin() + 12
  // below to stay inside the list.
  ASSERT_GT(kept->quiet.size(), 12u) << "the silences are heard";
  EXPECT_EQ(row["heard"]["pauses"], kept->quiet.size());
  // In frames of the timeline's 25, the first twelve.
  const auto at25 = kept->At(25).quiet;
  EXPECT_EQ(row["heard"]["pauses_at"], json(std::vector(at25.begin(), at25.begin() + 12)));
  // The first tone lasts 0.5 seconds, so the first silence starts near frame 12.5; two frames of
  // slack allow for detection and encoding.
  EXPECT_NEAR(double(row["heard"]["pauses_at"][0][0]), 12.5, 2);
}

}  // namespace
}  // namespace tulvo::tools
