// The motion composition ops over a real host, drawing through the real
// renderer script in Node and Debian's Chromium.
#include <gtest/gtest.h>

#include <algorithm>

#include "internal/osproc/run.h"
#include "internal/server/host/mode.h"
#include "internal/server/oprun/motion_ops.h"
#include "internal/server/oprun/motion_probe.h"
#include "internal/server/oprun/motion_sound.h"
#include "internal/server/oprun/photo_ops.h"

#include "internal/server/oprun/motion_fixture_test.h"

namespace tulvo::oprun {
namespace {

using testing::json;
using testing::MotionOps;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// A page that declares the params name and role.
constexpr const char* kNamedPage =
    R"(<html><script id="tulvo-params" type="application/json">{
  "name": {"type": "string", "default": "A"}, "role": {"type": "string", "default": "B"}
}</script><body><div id="root"></div></body></html>)";

// The answer's params are what the page declares, so role is there though only name was given; the
// values given are kept on the clip itself. Length and params are read back from the timeline too,
// since the answer alone would not show that the clip was stored that way.
TEST_F(MotionOps, CreateFromAStarterLandsItsClipUnderAFreeName) {
  json env = op("motion.create",
                {{"template", "lower-third"}, {"at", 10}, {"params", {{"name", "Maya Lind"}}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& r = env["result"];
  EXPECT_EQ(r["name"], "lower-third");
  EXPECT_EQ(r["folder"], (motionDir() / "lower-third").string());
  EXPECT_EQ(r["len"], 125) << "the starter's 5 s at 25 fps";
  EXPECT_TRUE(r["params"].contains("role")) << r.dump();
  EXPECT_EQ(r["revision"], rev());
  EXPECT_FALSE(r.contains("proposal"));
  EXPECT_FALSE(r.contains("sound"));
  auto landed = clip(r["clip"]);
  ASSERT_TRUE(landed && landed->motion) << r.dump();
  EXPECT_EQ(landed->motion->name, "lower-third");
  EXPECT_EQ(landed->at, 10);
  EXPECT_EQ(landed->len, 125);
  EXPECT_EQ(landed->motion->params.at("name"), "Maya Lind");
  EXPECT_EQ(env["note"],
            "Look at it with motion.frames (or look on the cut), check it with motion.check; "
            "change it with motion.set (params) or motion.edit_source (its files)");

  // The same starter again takes the next free name and its own clip.
  json again = op("motion.create", {{"template", "lower-third"}, {"at", 200}, {"len", 30}});
  ASSERT_EQ(again["status"], "ok") << again.dump();
  EXPECT_EQ(again["result"]["name"], "lower-third-2");
  EXPECT_NE(again["result"]["clip"], r["clip"]);
  auto second = clip(again["result"]["clip"]);
  ASSERT_TRUE(second && second->motion);
  EXPECT_EQ(second->motion->name, "lower-third-2");
  EXPECT_EQ(second->len, 30);
}

// A page's data-duration is in seconds: 2.5 × 25 fps is 62.5, which rounds up to 63. A page that
// gives none gets 125 frames, and a len in the args wins over the page, so the third case stays at
// 40. The three creates share the name page, so each after the first also needs a free name.
TEST_F(MotionOps, CreateTakesItsLengthFromThePageWhenNoneIsGiven) {
  struct Case {
    std::string page;
    json len;
    int64_t want;
  } cases[] = {
      {R"(<html><body><div id="root" data-duration="2.5"></div></body></html>)", nullptr, 63},
      {R"(<html><body><div id="root"></div></body></html>)", nullptr, 125},
      {R"(<html><body><div id="root" data-duration="2.5"></div></body></html>)", 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page + " len " + c.len.dump());
    json args = {{"name", "page"}, {"html", c.page}};
    if (!c.len.is_null()) args["len"] = c.len;
    json env = op("motion.create", args);
    ASSERT_EQ(env["status"], "ok") << env.dump();
    EXPECT_EQ(env["result"]["len"], c.want);
    auto landed = clip(env["result"]["clip"]);
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->len, c.want);
  }
}

// The cases fail at different depths: the first two on which arguments are there, the third on
// looking up the starter, the last on params checked against the page. After each one the revision
// must not have moved and the fixture's own composition, lower, must be the only one, so a create
// that stopped halfway would show here.
TEST_F(MotionOps, CreateFailuresLeaveNoFolder) {
  struct Case {
    json args;
    std::string error, hint;
  } cases[] = {
      {{{"template", "lower-third"}, {"html", kNamedPage}},
       "give html (the composition's index.html) or a template",
       ""},
      {{{"name", "none"}}, "give html (the composition's index.html) or a template", ""},
      {{{"template", "no-such"}}, "no template no-such: ", "motion.templates lists them"},
      {{{"name", "named"}, {"html", kNamedPage}, {"params", {{"name", "x"}, {"nmae", "y"}}}},
       "the composition declares no param \"nmae\"; it has: name, role",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const int64_t before = rev();
    json env = op("motion.create", c.args);
    EXPECT_NE(env["status"], "ok");
    // Only the start is compared, because the message for an unknown template goes on after its
    // colon. Text added after the other expected errors passes too.
    EXPECT_EQ(env.value("error", "").substr(0, c.error.size()), c.error) << env.dump();
    if (!c.hint.empty()) {
      EXPECT_EQ(env.value("hint", ""), c.hint) << env.dump();
    }
    EXPECT_EQ(rev(), before);
    EXPECT_EQ(compositions(), std::vector<std::string>{"lower"});
  }
}

// The 4K check has to come before the folder is made: with the two the other way round the refusal
// would read the same, but lower-third would be left in the listing.
TEST_F(MotionOps, CreateRefuses4KInLiteBeforeMakingAnything) {
  ASSERT_TRUE(server::SetMode(p->View, "lite"));
  json env = op("motion.create", {{"template", "lower-third"}, {"size", "4k"}});
  EXPECT_EQ(env.value("error", ""),
            "4K motion clips are part of Pro (Settings → Mode): Lite draws them at 1080p");
  EXPECT_EQ(compositions(), std::vector<std::string>{"lower"});
}

// Each fault in the page makes its own kind of warning and none stops the create: the thrown error
// is reported as coming from the page, gone.png is missing from the folder, and the script's
// address is a refused request.
TEST_F(MotionOps, CreateWarnsOfWhatThePageDidWrong) {
  const std::string page =
      R"(<html><body><div id="root"></div><img src="gone.png">
<script src="https://x.test/a.js"></script>
<audio data-start="0" src="sfx/hit.wav"></audio>
<script>throw new Error("broken on purpose")</script></body></html>)";
  json env = op("motion.create", {{"name", "loud"}, {"html", page}, {"len", 10}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  std::vector<std::string> warnings = env["warnings"];
  auto has = [&](const std::string& start) {
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const std::string& w) { return w.starts_with(start); });
  };
  EXPECT_TRUE(has("the page: ")) << env.dump();
  EXPECT_TRUE(has("not in its folder: ")) << env.dump();
  EXPECT_TRUE(has("refused (no network while drawing): https://x.test/a.js")) << env.dump();
  // Its one sound is missing, so nothing is placed and nothing else said.
  EXPECT_FALSE(has("its sound was not placed")) << env.dump();
  EXPECT_FALSE(env["result"].contains("sound"));
  EXPECT_TRUE(clip(env["result"]["clip"]));
}

TEST_F(MotionOps, AScriptsCreateGoesIntoAProposalThatHoldsItsClip) {
  std::optional<engine::Timeline> after;
  const json r = asScriptsProposal(
      "motion.create", json{{"name", "drafted"}, {"html", kNamedPage}, {"len", 20}}.dump(), after);
  ASSERT_TRUE(after) << r.dump();
  const auto& clips = after->clips;
  // The clip id in the answer has to be one that the proposal's timeline holds, with the new
  // composition's name on it; looking for the name alone would not catch an answer that named some
  // other clip.
  EXPECT_TRUE(std::any_of(clips.begin(), clips.end(), [&](const engine::Clip& c) {
    return c.id == r["clip"] && c.motion && c.motion->name == "drafted";
  })) << r.dump();
}

TEST_F(MotionOps, EditSourceMakesARevisionTheClipSwitchesTo) {
  json made = op("motion.create", {{"name", "intro"}, {"html", kNamedPage}, {"len", 20}});
  ASSERT_EQ(made["status"], "ok") << made.dump();
  const json id = made["result"]["clip"];

  // The patch looks for role with its quotes, which stands once in the page, so the param's name
  // changes and nothing else does. The result goes to intro-r2 and the same clip is pointed at it,
  // keeping its id.
  json env = op("motion.edit_source",
                {{"clip", id}, {"patch", {{{"old", "\"role\""}, {"new", "\"job\""}}}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& r = env["result"];
  EXPECT_EQ(r["name"], "intro-r2");
  EXPECT_EQ(r["was"], "intro");
  EXPECT_EQ(r["clip"], id);
  EXPECT_TRUE(r["params"].contains("job")) << r.dump();
  EXPECT_EQ(r["revision"], rev());
  EXPECT_EQ(env["note"], "The clip uses the new revision; the old folder stays for undo");
  EXPECT_EQ(clip(id)->motion->name, "intro-r2");
  // Undo brings back a clip that names intro, so the first folder's page must still be the same
  // text, byte for byte.
  EXPECT_EQ(readFile(motionDir() / "intro" / "index.html"), kNamedPage);

  // A revision of a revision counts again from the base name.
  json whole = op("motion.edit_source", {{"clip", id}, {"content", kNamedPage}});
  ASSERT_EQ(whole["status"], "ok") << whole.dump();
  EXPECT_EQ(whole["result"]["name"], "intro-r3");
}

// An empty patch list counts as no patch, so it gets the same message as giving neither, and
// giving both is refused alike. Edits are numbered from 0 in the message. An unknown clip and a
// clip that is not motion are told apart, each with its own error.
TEST_F(MotionOps, EditSourceRefusesWhatItCannotUse) {
  json made = op("motion.create", {{"name", "intro"}, {"html", kNamedPage}, {"len", 20}});
  ASSERT_EQ(made["status"], "ok") << made.dump();
  const json id = made["result"]["clip"];
  const json plain = op("timeline.insert", testing::insertArgs(100, 20));
  ASSERT_EQ(plain["status"], "ok") << plain.dump();
  std::string other;
  for (const engine::Clip& c : e->Get(tl)->timeline->clips)
    if (!c.motion) other = c.id;

  const std::string either = "give content (the file whole) or patch (a list of {old, new})";
  struct Case {
    json args;
    std::string error;
  } cases[] = {
      {{{"clip", id}}, either},
      {{{"clip", id}, {"patch", json::array()}}, either},
      {{{"clip", id}, {"content", "x"}, {"patch", {{{"old", "a"}, {"new", "b"}}}}}, either},
      {{{"clip", id}, {"patch", {{{"old", "not there"}, {"new", "b"}}}}},
       "edit 0: its old text is not in index.html"},
      {{{"clip", "c99"}, {"content", "x"}}, "no clip c99"},
      {{{"clip", other}, {"content", "x"}}, "s1 (" + other + ") is not a motion clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    json env = op("motion.edit_source", c.args);
    EXPECT_EQ(env.value("error", ""), c.error) << env.dump();
  }
  // intro-r2 is the name the first good edit would take, so its absence shows that even the patch
  // that failed on its old text left no folder.
  EXPECT_FALSE(fs::exists(motionDir() / "intro-r2"));
  EXPECT_EQ(clip(id)->motion->name, "intro");
}

TEST_F(MotionOps, SourceDescribesACompositionOrAStarter) {
  json made = op("motion.create", {{"name", "intro"}, {"html", kNamedPage}, {"len", 20}});
  ASSERT_EQ(made["status"], "ok") << made.dump();
  writeFile(motionDir() / "intro" / "parts" / "a.txt", "hello");
  writeFile(motionDir() / "intro" / ".hidden" / "b.txt", "not listed");

  // The clip's composition wins over the name.
  json env =
      op("motion.source",
         {{"clip", made["result"]["clip"]}, {"name", "lower"}, {"path", "parts/../parts/a.txt"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& r = env["result"];
  EXPECT_EQ(r["name"], "intro");
  EXPECT_EQ(r["folder"], (motionDir() / "intro").string());
  std::vector<std::string> paths;
  for (const json& f : r["files"]) paths.push_back(f["path"]);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"index.html", "parts/a.txt"}));
  EXPECT_EQ(r["order"], json({"name", "role"}));
  // The path asked for goes into parts, out and in again; it comes back in its plain form, so it
  // is judged by where it ends and not by the dots in it.
  EXPECT_EQ(r["path"], "parts/a.txt");
  EXPECT_EQ(r["text"], "hello");

  json starter = op("motion.source", {{"name", "lower-third"}, {"path", "index.html"}});
  ASSERT_EQ(starter["status"], "ok") << starter.dump();
  EXPECT_EQ(starter["result"]["starter"], true);
  // A starter's files are plain names, while a composition's are objects with a path, so a reader
  // of the answer has to handle both.
  EXPECT_EQ(starter["result"]["files"], json({"index.html"}));
  EXPECT_TRUE(starter["result"]["params"].contains("role"));
  EXPECT_NE(starter["result"]["text"].get<std::string>().find("tulvo-params"), std::string::npos);

  // Bad JSON in the params block does not fail the op: the answer carries schema_error in place of
  // params, so the composition can still be looked into.
  writeFile(motionDir() / "broken" / "index.html", R"(<script id="tulvo-params">{nope</script>)");
  json broken = op("motion.source", {{"name", "broken"}});
  ASSERT_EQ(broken["status"], "ok") << broken.dump();
  EXPECT_FALSE(broken["result"].contains("params"));
  EXPECT_TRUE(broken["result"]["schema_error"].is_string()) << broken.dump();

  // The link lies inside the folder but leads out of it, and it is refused with the same words as
  // a path that climbs out with dots: what counts is the file a path really reaches.
  fs::create_symlink("/etc/hostname", motionDir() / "intro" / "out.txt");
  // One byte over 2 MiB: (2 << 20) + 1 is 2097153 bytes, and the whole kilobytes in that are 2048,
  // the number in the expected message.
  writeFile(motionDir() / "intro" / "big.txt", std::string((2 << 20) + 1, 'x'));
  struct Case {
    json args;
    std::string error;
  } cases[] = {
      {json::object(), "give clip (a motion clip) or name (a composition)"},
      {{{"name", "../intro"}}, "name is a composition in the project's Motion folder"},
      {{{"name", "nosuch"}},
       "no composition nosuch in the project (motion.templates lists the starters)"},
      {{{"name", "lower-third"}, {"path", "style.css"}},
       "the starter lower-third has only index.html to read"},
      {{{"name", "intro"}, {"path", "gone.txt"}}, "the composition has no gone.txt"},
      {{{"name", "intro"}, {"path", "../lower/index.html"}},
       "path is a file inside the composition"},
      {{{"name", "intro"}, {"path", "out.txt"}}, "path is a file inside the composition"},
      {{{"name", "intro"}, {"path", "big.txt"}}, "big.txt is 2048 KB: too large to read as text"},
      {{{"clip", "c99"}}, "no clip c99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(op("motion.source", c.args).value("error", ""), c.error);
  }
}

TEST_F(MotionOps, TemplatesListTheStartersLibrariesAndFaces) {
  json env = op("motion.templates", json::object());
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& r = env["result"];
  const json& list = r["templates"];
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const json& a, const json& b) {
    return a["name"].get<std::string>() < b["name"].get<std::string>();
  }));
  auto lower = std::find_if(list.begin(), list.end(),
                            [](const json& t) { return t["name"] == "lower-third"; });
  ASSERT_NE(lower, list.end());
  EXPECT_EQ((*lower)["duration"], 5);
  EXPECT_TRUE((*lower)["params"].contains("role"));
  EXPECT_FALSE(r["libraries"].empty());
  EXPECT_FALSE(r["faces"].empty());
}

// A composition "beep" that declares one sound of its folder, 10 s of tone.
struct MotionSound : MotionOps {
  void SetUp() override {
    MotionOps::SetUp();
    writeFile(motionDir() / "beep" / "index.html",
              R"(<html><body><div id="root"></div>
<audio data-start="1" src="sfx/hit.wav"></audio></body></html>)");
    fs::create_directories(motionDir() / "beep" / "sfx");
    osproc::Ran ran = osproc::CombinedOutput(
        {}, osproc::ProbeTime, "ffmpeg",
        {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "sine=f=440:d=10", "-ar", "48000",
         (motionDir() / "beep" / "sfx" / "hit.wav").string()});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no sound test runs without
    // its tone.
    ASSERT_TRUE(ran.status) << ran.output;
  }
  // The motion clip of beep at 0 for len frames; its id.
  std::string beepClip(int64_t len) {
    json env = op("motion.add", {{"name", "beep"}, {"at", 0}, {"len", len}});
    EXPECT_EQ(env["status"], "ok") << env.dump();
    // Takes the first clip that has a motion record, so a test has to call this before it adds any
    // other motion clip.
    for (const engine::Clip& c : e->Get(tl)->timeline->clips)
      if (c.motion) return c.id;
    return "";
  }
  // Feeds motionSound a probe result written by hand, so a test picks the declared audios itself
  // and no page is drawn.
  PlacedSound place(const std::string& clip, const json& probe, int64_t len) {
    server::OpCall call{.Srv = p->View, .Tl = tl};
    motionrender::MotionResult r;
    r.probe = probe;
    return motionSound(call, {}, clip, "beep", r, len);
  }
  std::vector<engine::Clip> clipsOn(const std::string& track) {
    std::vector<engine::Clip> out;
    for (const engine::Clip& c : e->Get(tl)->timeline->clips)
      if (c.track == track) out.push_back(c);
    return out;
  }
};

// The first three spellings are one file: the page's made-up host and a leading slash both stand
// for the composition's folder. Dots are allowed as long as the path stays inside. With
// //etc/passwd, taking off just one slash would leave an absolute path, and std::filesystem lets
// an absolute right-hand side replace the folder it is joined to, so it must come back as no file.
TEST_F(MotionSound, SoundFilesAreNamedInsideTheFolder) {
  struct Case {
    std::string src;
    std::optional<std::string> file;
  } cases[] = {
      {"http://composition.invalid/sfx/hit.wav", "/c/sfx/hit.wav"},
      {"/sfx/hit.wav", "/c/sfx/hit.wav"},
      {"sfx/hit.wav", "/c/sfx/hit.wav"},
      {"sfx/../hit.wav", "/c/hit.wav"},
      {"../x.wav", std::nullopt},
      {"//etc/passwd", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(soundFile("/c", c.src), c.file) << c.src;
}

TEST_F(MotionSound, TheRecordedSoundLandsUnderTheClipLinkedToIt) {
  const std::string clip = beepClip(50);
  engine::Motion record;
  record.name = "beep";
  // Probed for 125 frames, 5 s, while the clip is only 50 frames long, so the drawing runs past
  // the clip's end and the cut to 50 is put to the test. The record needs no more than the
  // composition's name.
  auto probe = probeMotion(p->View, {}, *e->Get(tl)->timeline, record, 125);
  ASSERT_TRUE(probe) << probe.error().message();
  // True says that the page's audio was recorded. The tests that place declared audios one by one
  // leave it false or out.
  ASSERT_EQ(probe->probe["sound"], true) << probe->probe.dump();

  server::OpCall call{.Srv = p->View, .Tl = tl};
  PlacedSound placed = motionSound(call, {}, clip, "beep", *probe, 50);
  ASSERT_FALSE(placed.error) << placed.error->message();
  ASSERT_EQ(placed.clips.size(), 1u);
  auto sound = clip_(placed.clips[0]);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->at, 0);
  EXPECT_EQ(sound->len, 50) << "held to the motion clip";
  EXPECT_TRUE(sound->track.starts_with("A")) << sound->track;
  EXPECT_FALSE(sound->link.empty());
  // The link is set on both sides: the motion clip had to be changed as well as the sound added,
  // and the shared value is what ties them.
  EXPECT_EQ(clip_(clip)->link, sound->link);
  EXPECT_FALSE(fs::exists(motionDir() / "beep" / ".sound"));

  // The same sound drawn again is the same file.
  PlacedSound again = motionSound(call, {}, clip, "beep", *probe, 50);
  ASSERT_FALSE(again.error) << again.error->message();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir1() / "Media" / "Motion sound"),
                          fs::directory_iterator()),
            1);
}

TEST_F(MotionSound, DeclaredSoundsArePlacedAtTheirTimesOnFreeTracks) {
  const std::string clip = beepClip(75);
  const json probe = {
      {"audios",
       {{{"src", "http://composition.invalid/sfx/hit.wav"}, {"start", 2}, {"volume", 0.5}},
        {{"src", "/sfx/hit.wav"}, {"start", 2}, {"duration", 0.5}, {"volume", 1}},
        {{"src", "sfx/hit.wav"}, {"media_start", 20}}}},
      {"sound", false}};
  // The clip is 75 frames, so a sound at 2 s starts at 2 × 25 = 50 and has 25 frames left, which
  // cuts the first one short although the file runs 10 s. The third asks to begin 20 s into that
  // file, so it has nothing to play and is passed over without an error.
  PlacedSound placed = place(clip, probe, 75);
  ASSERT_FALSE(placed.error) << placed.error->message();
  ASSERT_EQ(placed.clips.size(), 2u) << "the one that starts past the file's end is skipped";
  auto first = clip_(placed.clips[0]), second = clip_(placed.clips[1]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->at, 50);
  EXPECT_EQ(first->len, 25);
  // A volume is a factor and a gain is in decibels: 20 × log10(0.5) is about -6.0206, and a volume
  // of 1 gives 0.
  EXPECT_NEAR(first->gain, -6.0206, 0.001);
  EXPECT_EQ(second->at, 50);
  EXPECT_EQ(second->len, 13) << "12.5 goes away from zero";
  EXPECT_EQ(second->gain, 0);
  EXPECT_NE(first->track, second->track) << "the first track is busy there";
  EXPECT_EQ(first->link, clip_(clip)->link);
  EXPECT_EQ(second->link, clip_(clip)->link);
}

TEST_F(MotionSound, ASoundOutsideTheFolderStopsBeforeAnythingIsImported) {
  const std::string clip = beepClip(75);
  const size_t sources = e->Src().size();
  // The good sound comes first in the list, so importing one by one would already have added a
  // source by the time the bad one was met. Every path has to be checked before the first import,
  // and the unchanged count of sources shows it.
  PlacedSound placed = place(
      clip, {{"audios", {{{"src", "sfx/hit.wav"}}, {{"src", "../x.wav"}}}}, {"sound", false}}, 75);
  ASSERT_TRUE(placed.error);
  EXPECT_EQ(placed.error->message(), "the audio \"../x.wav\" is not a file in its folder");
  EXPECT_TRUE(placed.clips.empty());
  EXPECT_EQ(e->Src().size(), sources);

  PlacedSound gone = place("c99", {{"audios", {{{"src", "sfx/hit.wav"}}}}}, 75);
  ASSERT_TRUE(gone.error);
  EXPECT_EQ(gone.error->message(), "the motion clip is gone");
}

TEST_F(MotionSound, ACreateThatOpensAProposalPlacesItsSoundThere) {
  const std::string page = R"(<html><body><div id="root"></div>
<audio data-start="0" src="sfx/hit.wav"></audio></body></html>)";
  // Calls the runner directly, with a script's token, so that the create opens a proposal, and
  // with a Progress hook to put the sound file in while the op is running.
  server::OpCall call{
      .Srv = p->View,
      .Ctx = {.Token = "script-token"},
      .Tl = tl,
      .Args = json{{"name", "drafted"}, {"html", page}, {"len", 20}}.get<registry::Args>()};
  // The page's sound goes into its folder once the folder is made.
  call.Ctx.Progress = [&](double, double, const std::string&) {
    const fs::path sfx = motionDir() / "drafted" / "sfx";
    fs::create_directories(sfx);
    // The hook may run more than once in one create; without skip_existing a second copy_file
    // would throw because hit.wav is already there.
    fs::copy_file(motionDir() / "beep" / "sfx" / "hit.wav", sfx / "hit.wav",
                  fs::copy_options::skip_existing);
  };
  auto out = RunMotionCreate(call);
  ASSERT_TRUE(out) << out.error().message();
  const json& r = out->Result;
  // A sound that could not be placed is only a warning and the create still succeeds, so the
  // warnings have to be read as well.
  for (const std::string& w : out->Warnings)
    EXPECT_FALSE(w.starts_with("its sound was not placed")) << w;
  ASSERT_TRUE(r["proposal"].is_object()) << r.dump();
  ASSERT_TRUE(r.contains("sound")) << r.dump();
  ASSERT_EQ(r["sound"].size(), 1u);
  EXPECT_EQ(rev(), 0) << "the live timeline is as it was";

  auto made = e->Proposal(r["proposal"]["id"].get<std::string>());
  ASSERT_TRUE(made && made->after);
  const auto& clips = made->after->clips;
  auto find = [&](const json& id) {
    return std::find_if(clips.begin(), clips.end(),
                        [&](const engine::Clip& c) { return c.id == id; });
  };
  auto motion = find(r["clip"]), sound = find(r["sound"][0]);
  ASSERT_NE(motion, clips.end());
  ASSERT_NE(sound, clips.end()) << "the sound is in the proposal with its clip";
  EXPECT_TRUE(sound->track.starts_with("A")) << sound->track;
  EXPECT_EQ(sound->len, 20);
  EXPECT_FALSE(sound->link.empty());
  EXPECT_EQ(sound->link, motion->link);
  EXPECT_EQ(made->batches.size(), 2u) << "the clip, then its sound, in the one proposal";
}

TEST_F(MotionSound, ItsIdsSkipThoseALiveProposalHolds) {
  const std::string clip = beepClip(75);
  // A script's proposal that made a track and a clip the live timeline has not.
  json ops = json::array({{{"op", "timeline.track_add"}, {"kind", "audio"}, {"reason", "sfx"}},
                          {{"op", "timeline.insert"}, {"reason", "b-roll"}}});
  ops[1].update(testing::insertArgs(100, 10));
  auto res = asScript(*p, "/api/timelines/" + tl + "/edit", json{{"ops", ops}}.dump());
  ASSERT_EQ(res.result_int(), 200) << res.body();
  const std::vector<engine::Proposal> open = e->Proposals(tl, false);
  ASSERT_EQ(open.size(), 1u) << res.body();
  const std::string pid = open[0].id;
  const std::vector<std::string> held = open[0].made;
  ASSERT_EQ(held.size(), 2u) << "a track and a clip";
  const std::string heldTrack = held[0].starts_with("A") ? held[0] : held[1];
  ASSERT_TRUE(heldTrack.starts_with("A")) << heldTrack;
  // With every audio track locked the sound needs a new one, past the
  // proposal's.
  std::vector<std::string> audio;
  for (const engine::Track& tr : e->Get(tl)->timeline->tracks)
    if (tr.kind == "audio") audio.push_back(tr.id);
  for (const std::string& track : audio) {
    json locked = op("timeline.track_lock", {{"track", track}, {"on", true}});
    ASSERT_EQ(locked["status"], "ok") << locked.dump();
  }

  // This probe has no sound key at all, and that reads the same as false: the declared audio is
  // placed.
  PlacedSound placed = place(clip, {{"audios", {{{"src", "sfx/hit.wav"}}}}}, 75);
  ASSERT_FALSE(placed.error) << placed.error->message();
  ASSERT_EQ(placed.clips.size(), 1u);
  auto sound = clip_(placed.clips[0]);
  ASSERT_TRUE(sound);
  EXPECT_EQ(std::count(audio.begin(), audio.end(), sound->track), 0) << sound->track;
  // The live timeline does not hold the ids the proposal has handed out, so picking the next free
  // one from it alone could give the new track or clip an id that the proposal already uses, and
  // the two would clash.
  EXPECT_EQ(std::count(held.begin(), held.end(), sound->track), 0) << sound->track;
  EXPECT_EQ(std::count(held.begin(), held.end(), sound->id), 0) << sound->id;
  EXPECT_EQ(sound->link, clip_(clip)->link);
  EXPECT_EQ(e->Proposal(pid)->status, "open") << "the proposal still lies over it";
}

// Stills made with FFmpeg: an opaque JPEG and a PNG clear but for a box in
// its middle, as sources of the project.
struct PhotoOps : MotionOps {
  void SetUp() override {
    MotionOps::SetUp();
    e->AddSources({.id = "b1", .name = "Media"},
                  {still("photo", "photo.jpg", "testsrc2=s=320x180"),
                   still("cut", "cut.png",
                         "color=c=red@0:s=320x180,format=rgba,drawbox=x=100:y=50:w=120:h=80:"
                         "color=blue@1:t=fill")});
  }
  engine::Source still(const std::string& id, const std::string& name, const std::string& graph) {
    const std::string path = (dir1() / name).string();
    osproc::Ran ran = osproc::CombinedOutput(
        {}, osproc::ProbeTime, "ffmpeg",
        {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", graph, "-frames:v", "1", path});
    EXPECT_TRUE(ran.status) << ran.output;
    engine::Source src;
    src.id = id;
    src.name = id;
    src.still = true;
    src.frames = 1;
    src.w = 320;
    src.h = 180;
    src.media = {{"plate", "image", "", 0, path}};
    return src;
  }
};

TEST_F(PhotoOps, CutoutTellsClearPartsFromOpaqueOnes) {
  EXPECT_TRUE(cutout(p->View, "cut"));
  EXPECT_FALSE(cutout(p->View, "photo"));
  // An id that no source has gives false, not an error, so false alone does not say that a source
  // is opaque.
  EXPECT_FALSE(cutout(p->View, "nothing"));
}

TEST_F(PhotoOps, ParallaxNamesItsLayersAndFramesTheOpaqueOnes) {
  json env = op("photo.parallax", {{"layers", {"photo", "photo", "cut"}}, {"move", "left"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& r = env["result"];
  EXPECT_EQ(r["len"], 150) << "six seconds at 25 fps";
  EXPECT_EQ(r["framed"], json({"photo"}));
  // The op's own warning is looked for at the end, because the create it goes through can put
  // warnings about the page before it.
  EXPECT_EQ(env["warnings"].back(),
            "photo has no clear parts, so it is drawn as framed cards, not cut out: a cut-out "
            "needs a PNG with alpha or a keyed green-screen clip");
  auto landed = clip(r["clip"]);
  ASSERT_TRUE(landed && landed->motion);
  EXPECT_EQ(landed->motion->params.at("framed"), "2");
  EXPECT_EQ(landed->motion->params.at("move"), "left");
  // Layers are numbered from 1 in the order given, and one source may stand behind several of
  // them, so photo has two entries here but one in the answer's framed list.
  EXPECT_EQ(landed->motion->inputs,
            (std::map<std::string, std::string>{
                {"layer1", "media:photo"}, {"layer2", "media:photo"}, {"layer3", "media:cut"}}));

  json one = op("photo.parallax", {{"layers", {"cut"}}, {"len", 48}});
  ASSERT_EQ(one["status"], "ok") << one.dump();
  EXPECT_FALSE(one["result"].contains("framed"));
  EXPECT_EQ(one["result"]["len"], 48);
  EXPECT_EQ(one["warnings"].back(),
            "one layer moves as one picture: give the nearer parts as PNGs with alpha for depth");
  EXPECT_EQ(clip(one["result"]["clip"])->motion->params.at("framed"), "");
}

TEST_F(PhotoOps, CardsDealTheirPhotosAsInputs) {
  json env = op("photo.cards", {{"photos", {"cut", "photo"}}, {"at", 12}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  auto landed = clip(env["result"]["clip"]);
  ASSERT_TRUE(landed && landed->motion);
  EXPECT_EQ(landed->motion->name, "cards-3d");
  EXPECT_EQ(landed->at, 12);
  // The photos go to the page as inputs and not as params, so style, which the call left out and
  // which falls back to fan, is the only param. The cards keep the order in which the photos were
  // given.
  EXPECT_EQ(landed->motion->params, (std::map<std::string, json>{{"style", "fan"}}));
  EXPECT_EQ(landed->motion->inputs,
            (std::map<std::string, std::string>{{"card1", "media:cut"}, {"card2", "media:photo"}}));
}

// Seven layers are one over the limit, and an empty photo list is one under the least. In the
// second case a good source does not make up for an unknown one. The checks have to come before
// the composition is made, or its folder would show in the listing below.
TEST_F(PhotoOps, PhotoOpsRefuseSourcesTheyCannotUse) {
  struct Case {
    std::string op;
    json args;
    std::string error;
  } cases[] = {
      {"photo.parallax",
       {{"layers", {"cut", "cut", "cut", "cut", "cut", "cut", "cut"}}},
       "layers takes 1 to 6 sources"},
      {"photo.parallax",
       {{"layers", {"photo", "nope"}}},
       "layers: no source \"nope\" (inspect what=sources lists them)"},
      {"photo.cards", {{"photos", json::array()}}, "photos takes 1 to 8 sources"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    json env = op(c.op, c.args);
    EXPECT_EQ(env.value("error", ""), c.error) << env.dump();
  }
  EXPECT_EQ(compositions(), std::vector<std::string>{"lower"});
}

}  // namespace
}  // namespace tulvo::oprun
