// media.transcribe and the word routes on a real host, over its project's
// own routes on a loopback port.
#include "internal/server/transcribe/transcribe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/oprun/run.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/services.h"
#include "internal/testdir/scoped_env.h"

namespace tulvo::transcribe {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using server::testing::Reply;
using ::testing::HasSubstr;

// What espeak-ng speaks in the first test, one word each and in lower case, for matches to compare
// with.
const std::vector<std::string> kSaid = {"i", "would", "like", "a", "cup", "of", "coffee", "please"};

// Runs a helper program and fails the test with its output if it doesn't succeed. It returns void
// because ASSERT_TRUE needs that, and a failed ASSERT leaves this function only, not the test that
// called it.
void run(const std::string& program, std::vector<std::string> args) {
  auto ran = osproc::CombinedOutput({}, osproc::ProbeTime, program, std::move(args));
  ASSERT_TRUE(ran.status) << ran.output;
}

// One open project p with its engine e, and srv, which serves the project's routes on a loopback
// port. post, op and srv->Get go through HTTP; call goes straight to the operation runner, so a
// test can choose the caller; stored looks at the engine itself to see what was really kept.
struct Transcribe : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::shared_ptr<engine::Engine> e;
  std::unique_ptr<server::testing::Served> srv;
  // Holds TULVO_SPEECH at a fixed value, so a setting in the developer's shell can't steer the
  // tests. A test may lay another ScopedEnv over it.
  std::optional<testdir::ScopedEnv> noProgram{std::in_place, "TULVO_SPEECH", ""};

  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    HostFixture::SetUp();
    oprun::StartUp();
    // Enters the runner and the check of media.transcribe. It runs for each test, which is fine
    // because the entries are replaced, not added.
    StartUp();
    p = open("proj", "p1", "Words");
    ASSERT_TRUE(p);
    e = p->Eng.load();
    // The handler captures this and reads p on each request, so p has to outlive srv.
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { p->Mux.Serve(res, req); });
  }
  void TearDown() override {
    // The server goes first, before the base class takes down the host its handler reaches into.
    srv.reset();
    HostFixture::TearDown();
  }
  Reply post(const std::string& target, const json& body) {
    return server::testing::Send(srv->Port(), server::http::verb::post, target,
                                 {{"Content-Type", "application/json"}}, body.dump());
  }
  // Parsed with exceptions off: a body that isn't JSON gives a discarded value instead of throwing
  // here.
  json op(const std::string& name, const json& args) {
    Reply r = post("/api/ops/" + name, args);
    return json::parse(r.body(), nullptr, false);
  }
  // The caller is the API unless a test passes a context of its own to act as an agent or a
  // script.
  errs::Result<server::OpOut> call(const json& args, server::ToolCtx ctx = {.By = "api"}) {
    return oprun::runOp(p->View, "media.transcribe", args.dump(), false, std::move(ctx));
  }
  // A sound source of the engine, with lines already heard.
  void source(const std::string& id, double fps, std::vector<engine::Line> lines = {}) {
    const std::string rel = "media/" + id + ".wav";
    fs::create_directories(e->Dir() + "/media");
    // One second of a sine tone: real audio that ffmpeg can read, with no speech in it.
    run("ffmpeg",
        {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=d=1", e->Dir() + "/" + rel});
    // The name differs from the id, so a message shows which of the two it used: source s1 appears
    // as "s1 take". The 25 frames match the one second of sound at 25 fps.
    e->AddSources({.id = "b1", .name = "Media"}, {{.id = id,
                                                   .name = id + " take",
                                                   .frames = 25,
                                                   .fps = fps,
                                                   .audio = rel,
                                                   .lines = std::move(lines)}});
  }
  // The id has to be one already added, since the result of find is dereferenced as it is.
  const engine::Source& stored(const std::string& id) { return *e->Src().find(id); }
  // A transcript file in the project's folder.
  std::string transcriptFile(const std::string& name, const json& body) {
    const std::string path = e->Dir() + "/" + name;
    std::ofstream(path) << body.dump();
    return path;
  }
  // A timeline with a single clip of the source from frame 0 on one audio track; gives back its
  // id. len counts frames: 75 at the default 25 fps is three seconds.
  std::string timeline(const std::string& src, int64_t len, double fps = 25) {
    engine::Timeline t;
    t.fps = fps;
    t.tracks = {{.id = "a1", .kind = "audio"}};
    t.clips = jsonform::SharedList<engine::Clip>(
        {{.id = "c1", .track = "a1", .src = src, .at = 0, .len = len}});
    return e->NewTimelineFrom("Cut", std::move(t))->id;
  }
};

// Counts the heard words that are among those spoken. Order doesn't matter and a repeated word
// counts each time.
size_t matches(const json& words) {
  size_t n = 0;
  for (const json& w : words)
    n += std::find(kSaid.begin(), kSaid.end(), w["text"].get<std::string>()) != kSaid.end();
  return n;
}

// The whole path with real programs: speech is synthesised, imported, heard by the system's
// recogniser, then read back through each of the three reading routes.
TEST_F(Transcribe, SpokenWordsComeBackAsLinesTranscriptSaidWordsAndCaptions) {
  const std::string said = tmp / "said.wav", wav = tmp / "coffee.wav";
  run("espeak-ng",
      {"-v", "en-us+f2", "-s", "140", "-w", said, "i would like a cup of coffee please"});
  // Resampled to 48 kHz, so the sound that is imported differs from the 16 kHz WAV the recogniser
  // gets and speechWAV has a conversion to do.
  run("ffmpeg", {"-v", "error", "-nostdin", "-y", "-i", said, "-ar", "48000", wav});

  json imported = op("media.import", {{"paths", {wav}}});
  ASSERT_EQ(imported["status"], "ok") << imported.dump();
  const std::string id = imported["result"]["imports"][0]["id"];

  json ops = json::parse(srv->Get("/api/ops").body());
  for (const json& o : ops["ops"])
    if (o["name"] == "media.transcribe") {
      EXPECT_EQ(o["runs"], true);
    }

  // No engine is given, so this also tests that os is the default.
  json heard = op("media.transcribe", {{"src", id}});
  ASSERT_EQ(heard["status"], "ok") << heard.dump();
  const json& result = heard["result"];
  EXPECT_EQ(result["src"], id);
  EXPECT_EQ(result["engine"], "os");
  EXPECT_EQ(result["language"], "en-US");
  EXPECT_GE(result["lines"].get<int>(), 1);
  // Recognition isn't exact, so half the words will do: of 8 spoken, 4 heard pass (4 * 2 >= 8) and
  // 3 don't.
  EXPECT_GE(result["words"].get<int>() * 2, int(kSaid.size())) << result.dump();
  EXPECT_EQ(stored(id).heard, "os");
  // The prepared WAV stays in the source's cache folder after the run, for the next one to reuse.
  EXPECT_TRUE(fs::exists(e->Dir() + "/cache/" + id + "/speech.wav"));
  for (const auto& entry : fs::recursive_directory_iterator(e->Dir()))
    EXPECT_NE(entry.path().extension(), ".py") << "no script is left in the project";

  Reply tr = srv->Get("/api/sources/" + id + "/transcript");
  ASSERT_EQ(tr.result_int(), 200) << tr.body();
  EXPECT_EQ(server::testing::Field(tr, "Content-Type"), "application/json");
  json transcript = json::parse(tr.body());
  EXPECT_EQ(transcript["engine"], "os");
  const json& words = transcript["words"];
  EXPECT_GE(matches(words) * 2, kSaid.size()) << words.dump();
  // Words come in order of time; two may share a start.
  for (size_t i = 1; i < words.size(); ++i)
    EXPECT_LE(words[i - 1]["start"].get<double>(), words[i]["start"].get<double>());

  // 75 frames at 25 fps are three seconds. The clip has to cover all the heard words, or the said
  // route would give fewer than the transcript.
  const std::string tl = timeline(id, 75);
  Reply sd = srv->Get("/api/timelines/" + tl + "/said");
  ASSERT_EQ(sd.result_int(), 200) << sd.body();
  json saidWords = json::parse(sd.body())["words"];
  EXPECT_EQ(saidWords.size(), words.size()) << "no to: up to the end";
  EXPECT_GE(matches(saidWords) * 2, kSaid.size());
  EXPECT_EQ(saidWords[0]["clip"], "c1");

  // The empty kind sends no query at all, which has to give SRT.
  for (const char* kind : {"", "vtt"}) {
    SCOPED_TRACE(kind);
    Reply cap = srv->Get("/api/timelines/" + tl + "/captions" +
                         (*kind ? std::string("?kind=") + kind : ""));
    ASSERT_EQ(cap.result_int(), 200) << cap.body();
    const std::string ext = *kind ? kind : "srt";
    EXPECT_EQ(server::testing::Field(cap, "Content-Type"),
              ext == "srt" ? "application/x-subrip; charset=utf-8" : "text/vtt; charset=utf-8");
    const std::string file = tmp / ("captions." + ext);
    std::ofstream(file) << cap.body();
    // FFmpeg reads them back as subtitles, words and all.
    auto back = osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                               {"-v", "error", "-nostdin", "-i", file, "-f", "srt", "-"});
    ASSERT_TRUE(back.status) << back.output;
    // Only the first word is looked for, since the caption text may be broken into lines between
    // words.
    EXPECT_THAT(back.output, HasSubstr(saidWords[0]["text"].get<std::string>()));
    // A time within the first second, written with SRT's comma before the milliseconds. FFmpeg
    // writes SRT for both kinds, so the same text is expected for VTT.
    EXPECT_THAT(back.output, HasSubstr("00:00:00,"));
  }
  // A kind that isn't known is refused rather than taken as SRT.
  Reply txt = srv->Get("/api/timelines/" + tl + "/captions?kind=txt");
  EXPECT_EQ(txt.result_int(), 400);
  EXPECT_EQ(txt.body(), "{\"error\":\"kind is srt or vtt\"}\n");
}

// Import needs no recogniser, so the frames, texts and confidence can be checked exactly, first on
// the source and then through the transcript route.
TEST_F(Transcribe, AnImportedTranscriptBecomesLinesAtTheSourcesOwnRate) {
  source("s1", 25);
  // A timeline at 24 fps beside a source at 25: a line cut at the wrong rate would start at frame
  // 48 instead of 50.
  timeline("s1", 25, 24);
  // The words follow one another without a gap, and the break is expected after the full stop:
  // "Hello there." and "Again", two lines with three words. Only the first word has a confidence.
  const std::string file = transcriptFile(
      "words.json", {{"words",
                      {{{"start", 2.0}, {"end", 2.4}, {"text", "Hello"}, {"conf", 0.5}},
                       {{"start", 2.4}, {"end", 3.0}, {"text", "there."}},
                       {{"start", 3.0}, {"end", 3.6}, {"text", "Again"}}}}});
  auto r = call({{"src", "s1"}, {"engine", "import"}, {"path", file}, {"pause", 0}});
  ASSERT_TRUE(r) << r.error().message();
  // The language is empty because the file names none.
  EXPECT_EQ(r->Result, (json{{"src", "s1"},
                             {"engine", "import"},
                             {"language", ""},
                             {"lines", 2},
                             {"words", 3},
                             {"first", "Hello there."},
                             {"last", "Again"}}));
  const engine::Source& s = stored("s1");
  EXPECT_EQ(s.heard, "import");
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[0].in, 50) << "2.0 s at the source's 25, not the timeline's 24";
  EXPECT_EQ(s.lines[0].words[0].conf, 0.5);

  // Back in seconds at the source's rate.
  json t = json::parse(srv->Get("/api/sources/s1/transcript").body());
  // The frames go back to the seconds of the file: 60 / 25 = 2.4 and 90 / 25 = 3.6. conf appears
  // only on the word that had one.
  EXPECT_EQ(t, json::parse(R"({"engine":"import","words":[)"
                           R"({"start":2,"end":2.4,"text":"Hello","conf":0.5},)"
                           R"({"start":2.4,"end":3,"text":"there."},)"
                           R"({"start":3,"end":3.6,"text":"Again"}]})"));
}

// Two sources with the same tone, one without lines and one with a line from before: the first is
// marked as heard, the second is left as it was.
TEST_F(Transcribe, ASoundWithoutSpeechIsHeardWithNoWords) {
  source("tone", 25);
  const std::vector<engine::Line> old = {{.in = 0, .out = 10, .text = "kept"}};
  source("subbed", 25, old);
  auto r = call({{"src", "tone"}});
  ASSERT_TRUE(r) << r.error().message();
  // A success with zero counts, not an error; only an imported transcript without words fails.
  EXPECT_EQ(r->Result, (json{{"src", "tone"},
                             {"engine", "os"},
                             {"language", "en-US"},
                             {"lines", 0},
                             {"words", 0},
                             {"first", ""},
                             {"last", ""}}));
  EXPECT_EQ(r->Note, "no words were heard in tone take");
  EXPECT_EQ(stored("tone").heard, "os") << "heard, so it is not asked again";
  EXPECT_TRUE(stored("tone").lines.empty());
  Reply tr = srv->Get("/api/sources/tone/transcript");
  // The engine with an empty word list tells a source that was heard in silence from one never
  // heard.
  EXPECT_EQ(json::parse(tr.body()), json::parse(R"({"engine":"os","words":[]})"));

  // Lines the source had are not lost to a hearing that found none.
  auto again = call({{"src", "subbed"}});
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->Result["words"], 0);
  EXPECT_EQ(again->Note, "no words were heard in subbed take; its lines stay as they were");
  EXPECT_EQ(stored("subbed").lines, old);
  // The run returns before SetHeard, so the engine isn't recorded either.
  EXPECT_EQ(stored("subbed").heard, "");
}

// Each case fails at a different point of the run, and after each one s1 must still have its old
// line and no engine.
TEST_F(Transcribe, FailuresLeaveTheOldLines) {
  const std::vector<engine::Line> old = {{.in = 0, .out = 10, .text = "kept"}};
  source("s1", 25, old);
  // Has neither audio nor a name, so the message falls back on the id: "mute has no sound".
  e->AddSources({.id = "b1", .name = "Media"}, {{.id = "mute", .frames = 25, .fps = 25}});
  // A well-formed transcript whose only word is blank. It gets past the parser and fails on the
  // check for an import without words.
  const std::string blank =
      transcriptFile("blank.json", {{"words", {{{"start", 0}, {"end", 1}, {"text", "  "}}}}});
  transcriptFile("bad.json", json("not a transcript"));
  struct Case {
    json args;
    // The start of the message only, so what follows, such as the parser's own detail, may vary.
    std::string error;
  };
  const Case cases[] = {
      {{{"src", "nope"}}, "no source nope"},
      {{{"src", "s1"}, {"engine", "import"}},
       "engine import reads a transcript file: give its path"},
      {{{"src", "s1"}, {"engine", "import"}, {"path", "missing.json"}}, "there is no missing.json"},
      {{{"src", "s1"}, {"engine", "import"}, {"path", "bad.json"}}, "the transcript isn't JSON: "},
      {{{"src", "s1"}, {"engine", "import"}, {"path", blank}}, "no words were heard in s1 take"},
      {{{"src", "s1"}, {"engine", "whisper"}},
       "engine is os, plugin:<name> or import, not whisper"},
      {{{"src", "s1"}, {"engine", "plugin:"}}, "no speech plug-in "},
      {{{"src", "mute"}}, "mute has no sound"},
  };
  for (const Case& c : cases) {
    auto r = call(c.args);
    // Stops the test on an unexpected success, since there would be no error to read below.
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_THAT(r.error().message(), ::testing::StartsWith(c.error)) << c.args.dump();
    EXPECT_EQ(stored("s1").lines, old);
    EXPECT_EQ(stored("s1").heard, "");
  }
}

TEST_F(Transcribe, ARecogniserWithoutTheLanguageRaisesTheSpeechNeedOnTheAgentsRun) {
  source("s1", 25);
  const std::string prog = tmp / "speech";
  // Takes the recogniser's place: it writes its message to stderr and exits with 4, which has to
  // be understood as a language it lacks.
  std::ofstream(prog) << "#!/bin/sh\necho 'no speech recognition for fr' >&2\nexit 4\n";
  fs::permissions(prog, fs::perms::owner_all);
  // Covers the fixture's value until this test ends.
  testdir::ScopedEnv named("TULVO_SPEECH", prog);
  runs::Agents& area = runs::AgentsOf(p->View);
  {
    // The lock is held for this block only, because the call below reaches the same Agents through
    // needSpeech.
    std::lock_guard lock(area.Mu);
    area.store.Runs.push_back(runs::Run{.id = "r1", .thread = "t1", .status = "running"});
  }
  // The run id in the context is what ties the failure to r1; without one needSpeech raises
  // nothing.
  auto r = call({{"src", "s1"}, {"language", "fr"}}, {.Run = "r1", .By = "agent"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "speech recognition stopped: no speech recognition for fr");
  std::lock_guard lock(area.Mu);
  const runs::Run* run = area.Find("r1");
  ASSERT_TRUE(run);
  // The need is looked up by its kind, so other steps on the run don't disturb the test.
  auto need = std::find_if(run->steps.begin(), run->steps.end(),
                           [](const runs::Step& s) { return s.kind == "need"; });
  ASSERT_NE(need, run->steps.end());
  EXPECT_EQ(need->tool, "speech");
  EXPECT_EQ(need->text, "language");
  // The language asked for is kept with the need, to show which one is lacking.
  EXPECT_EQ(need->note, "fr");
}

// The transcript is valid and would import, so the refusal can only come from where the file lies
// and who asks.
TEST_F(Transcribe, AScriptNamesNoTranscriptOutsideTheProject) {
  source("s1", 25);
  const std::string outside = tmp / "elsewhere.json";
  std::ofstream(outside) << R"({"words":[{"start":0,"end":1,"text":"secret"}]})";
  auto r = call({{"src", "s1"}, {"engine", "import"}, {"path", outside}},
                {.Token = "some-script", .By = "script"});
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message(), HasSubstr("media.transcribe reads outside the project"));
  // Nothing of the file may reach the source, not even part of it.
  EXPECT_TRUE(stored("s1").lines.empty());
}

// Calls canHear directly with raw JSON, without running the operation.
TEST_F(Transcribe, TheCheckBeforeAskingRefusesWhatCannotRun) {
  source("s1", 25);
  e->AddSources({.id = "b1", .name = "Media"}, {{.id = "mute", .frames = 25, .fps = 25}});
  struct Case {
    json args;
    std::string error;  // empty: the artist is asked
  };
  // a.json is never written: the check asks only that a path is given. The mute source with an
  // unknown plug-in shows that the sound is looked at before the plug-in, and with import that no
  // sound is needed.
  const Case cases[] = {
      {{{"src", "s1"}}, ""},
      {{{"src", "s1"}, {"engine", "import"}, {"path", "a.json"}}, ""},
      {{{"src", "nope"}}, "no source nope"},
      {{{"src", "s1"}, {"engine", "import"}},
       "engine import reads a transcript file: give its path"},
      {{{"src", "s1"}, {"engine", "plugin:none"}}, "no speech plug-in none"},
      {{{"src", "s1"}, {"engine", "cloud"}}, "engine is os, plugin:<name> or import, not cloud"},
      {{{"src", "mute"}}, "mute has no sound"},
      {{{"src", "mute"}, {"engine", "plugin:none"}}, "mute has no sound"},
      {{{"src", "mute"}, {"engine", "import"}, {"path", "a.json"}}, ""},
  };
  for (const Case& c : cases) {
    errs::Status st = canHear(p->View, {.Token = "t"}, c.args.dump());
    // An OK status stands as the empty text, so one comparison covers both outcomes.
    EXPECT_EQ(st ? "" : st.error().message(), c.error) << c.args.dump();
  }
}

TEST_F(Transcribe, TheReadingRoutesAnswerWhatIsMissing) {
  // No frame rate but a line with a word, which is what makes the transcript route answer 409.
  source("norate", 0,
         {{.in = 0, .out = 24, .text = "hi", .words = {{.in = 0, .out = 24, .text = "hi"}}}});
  // A line without words, as from a subtitle file: the transcript is empty but still a 200.
  source("subs", 25, {{.in = 0, .out = 50, .text = "read in"}});
  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"/api/sources/nope/transcript", 404, R"({"error":"no such source"})"},
      {"/api/sources/subs/transcript", 200, R"({"words":[]})"},
      {"/api/sources/norate/transcript", 409,
       R"({"error":"norate take has no frame rate of its own, so its words have no times in seconds"})"},
      {"/api/timelines/nope/said", 404, R"({"error":"no such timeline"})"},
      {"/api/timelines/nope/captions", 404, R"({"error":"no such timeline"})"},
  };
  for (const Case& c : cases) {
    Reply r = srv->Get(c.target);
    EXPECT_EQ(r.result_int(), c.status) << c.target;
    // Compared as JSON, so spacing and the newline at the end don't matter.
    EXPECT_EQ(json::parse(r.body(), nullptr, false), json::parse(c.body)) << c.target;
  }
  // A source that exists but was never heard, so the timeline is found and the captions fail for
  // want of words.
  source("silent", 25);
  const std::string tl = timeline("silent", 25);
  Reply empty = srv->Get("/api/timelines/" + tl + "/captions");
  EXPECT_EQ(empty.result_int(), 400);
  EXPECT_THAT(empty.body(), HasSubstr("nothing said is known on this stretch"));
  // The hint follows the message after "; ", joined by the route.
  EXPECT_THAT(empty.body(), HasSubstr("; hear the sources first"));
}

// The same route answers in two ways: the app learns that there is nothing to open, a script is
// turned away first.
TEST_F(Transcribe, SpeechSettingsHaveNothingToOpenAndRefuseAScript) {
  Reply r = post("/api/speech/settings", json::object());
  EXPECT_EQ(r.result_int(), 409);
  EXPECT_EQ(r.body(), "{\"error\":\"this system has no speech settings to open\"}\n");

  // Built by hand and given to the Mux directly, because the caller is a field of the request that
  // the test has to set itself.
  server::Request req;
  req.msg = {server::http::verb::post, "/api/speech/settings", 11};
  req.path = "/api/speech/settings";
  req.caller = server::callerKind::byScript;
  server::Response res;
  p->Mux.Serve(res, req);
  // 403 and not 409: the route's own handler isn't reached.
  EXPECT_EQ(res.result_int(), 403);
}

}  // namespace
}  // namespace tulvo::transcribe
