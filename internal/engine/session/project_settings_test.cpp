// Project settings, agent access and autonomy, grade stills and the source
// facts learnt after import: what each setter stores, saves and announces.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Drives the engine's setters against a project in a temporary folder and looks at the results in
// up to three places: the record in memory, the file read back from disk and the queued events.
// typesOf empties the queue, so a later check in the same test sees only what came after the
// previous one. Opening a project here writes no file, so whether one exists shows if a call
// saved. Some tests also keep a record or source map from before a change and check afterwards
// that it was left alone.
std::vector<std::string> typesOf(Subscription& s) {
  std::vector<std::string> out;
  while (auto ev = s.queue->TryNext()) {
    if (ev->type == "project") {
      // The events name no setting, so a listener has to read the project again to learn what
      // changed.
      EXPECT_EQ(jsonform::toJSON(*ev), R"({"type":"project"})") << "it carries its type alone";
    }
    out.push_back(ev->type);
  }
  return out;
}

// The project as the file on disk holds it.
Project onDisk(const std::string& dir) {
  auto p = ReadProject(dir);
  // The error is only asked for when the check fails, so a good result never reaches error().
  EXPECT_TRUE(p) << p.error().message();
  // An empty project lets the caller's checks go on and fail one by one instead of reading a
  // missing value.
  return p ? *p : Project{};
}

// An open project whose events are watched from the start.
struct Opened {
  // The order of the members matters: the folder exists before the engine opens in it, and on the
  // way out the subscription goes first, then the engine, then the folder.
  TempDir d;
  std::unique_ptr<Engine> e;
  Subscription sub;
  explicit Opened(Project p = projectOf()) : e(openIn(d.path, std::move(p))), sub(e->Subscribe()) {}
  std::string file() const { return d / "project.tulvo"; }
};

TEST(ProjectSettings, SetProjectKeepsWhatIsNotGivenWholeAndStillSaves) {
  struct Case {
    const char* what;
    std::string name;
    int64_t w, h;
    double fps;
    std::string wantName;
    int64_t wantW, wantH;
    double wantFps;
    bool wantFromFootage;
  };
  // 25.00005 lies 0.00005 from the stored 25, inside the tolerance of 0.0001, so rate and flag
  // stay. 30 lies outside it, so the rate is taken and the flag drops to false.
  const Case cases[] = {
      {"nothing given", "", 0, 0, 0, "Demo", 1920, 1080, 25, true},
      {"one side only", "", 1920, 0, 0, "Demo", 1920, 1080, 25, true},
      {"the other side only", "", 0, 720, 0, "Demo", 1920, 1080, 25, true},
      {"a rate within the tolerance", "", 0, 0, 25.00005, "Demo", 1920, 1080, 25, true},
      {"everything", "Trailer", 1280, 720, 30, "Trailer", 1280, 720, 30, false},
      {"negative sides and rate", "", -2, -2, -1, "Demo", 1920, 1080, 25, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Project p = projectOf();
    // Starts true so that a cleared flag can be told from one that was never set.
    p.fps_from_footage = true;
    Opened o(p);
    ASSERT_FALSE(there(o.file()));
    o.e->SetProject(c.name, c.w, c.h, c.fps);
    EXPECT_THAT(typesOf(o.sub), ElementsAre("project"));
    // Memory and file are held to the same values, so a setter that changed only one of them would
    // fail.
    for (const Project& got : {*o.e->Project(), onDisk(o.d.path)}) {
      EXPECT_EQ(got.name, c.wantName);
      EXPECT_EQ(got.w, c.wantW);
      EXPECT_EQ(got.h, c.wantH);
      EXPECT_EQ(got.fps, c.wantFps);
      EXPECT_EQ(got.fps_from_footage, c.wantFromFootage);
    }
  }
}

TEST(ProjectSettings, AutonomyAndAgentAccessMoveTogether) {
  struct Case {
    const char* call;
    std::string autonomy, access;  // stored before
    std::string arg;
    std::string wantAutonomy, wantAccess;
  };
  // From "all", "ask" steps down to "edit", while "plan" stays as it is. "sometimes" is neither
  // access word, so "edit" is written back unchanged.
  const Case cases[] = {
      {"SetAutonomy", "", "", "all", "all", "allow"},
      {"SetAutonomy", "all", "allow", "plan", "plan", "ask"},
      {"SetAutonomy", "plan", "ask", "edit", "edit", "ask"},
      {"SetAgent", "all", "allow", "ask", "edit", "ask"},
      {"SetAgent", "plan", "ask", "ask", "plan", "ask"},
      {"SetAgent", "plan", "ask", "allow", "all", "allow"},
      // An unknown stored level reads from the access: "allow" is "all".
      {"SetAgent", "bold", "allow", "ask", "edit", "ask"},
      {"SetAgent", "", "", "ask", "edit", "ask"},
      {"SetAgent", "edit", "ask", "sometimes", "edit", "ask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + "(" + c.arg + ") on " + c.autonomy + "/" + c.access);
    Project p = projectOf();
    p.autonomy = c.autonomy;
    p.agent_access = c.access;
    Opened o(p);
    if (std::string(c.call) == "SetAgent")
      o.e->SetAgent(c.arg);
    else
      o.e->SetAutonomy(c.arg);
    EXPECT_THAT(typesOf(o.sub), ElementsAre("project"));
    const Project got = onDisk(o.d.path);
    EXPECT_EQ(got.autonomy, c.wantAutonomy);
    EXPECT_EQ(got.agent_access, c.wantAccess);
    EXPECT_EQ(o.e->Project()->autonomy, c.wantAutonomy);
  }
}

TEST(ProjectSettings, SetAutonomyIgnoresWordsThatAreNoLevel) {
  // Levels are compared letter for letter, so a capital or a leading space is enough to be
  // refused. "allow" and "ask" are access words and no levels.
  for (const char* word : {"", "All", "allow", "ask", " plan"}) {
    SCOPED_TRACE(word);
    Opened o;
    const auto before = o.e->Project();
    o.e->SetAutonomy(word);
    EXPECT_THAT(typesOf(o.sub), IsEmpty());
    EXPECT_FALSE(there(o.file()));
    // Compares the pointers: the very same record is still in place, not an equal copy.
    EXPECT_EQ(o.e->Project(), before);
  }
}

TEST(ProjectSettings, DefaultsAreLeftOutOfTheFile) {
  Opened o;
  o.e->SetEngine("cpu");
  o.e->SetWorking("acescct");
  // Both keys must show up first, or their absence further down would prove nothing.
  EXPECT_THAT(slurp(o.file()), HasSubstr(R"("engine": "cpu")"));
  EXPECT_THAT(slurp(o.file()), HasSubstr(R"("working": "acescct")"));
  o.e->SetEngine("gpu");
  o.e->SetWorking("rec709");
  EXPECT_THAT(slurp(o.file()), Not(HasSubstr(R"("engine")")));
  EXPECT_THAT(slurp(o.file()), Not(HasSubstr(R"("working")")));
  EXPECT_EQ(o.e->Project()->engine, "");
  EXPECT_EQ(o.e->Project()->working, "");
  EXPECT_THAT(typesOf(o.sub), ElementsAre("project", "project", "project", "project"));
}

TEST(ProjectSettings, HarnessProxyAndRecordingSetOnlyWhatIsGiven) {
  Project p = projectOf();
  p.ask_me = "start";
  p.colour_space = "rec2100_pq";
  p.recording_names = "blur";
  p.recording_hide = {"Bank", "Mail"};
  p.recording_with = "cursor";
  Opened o(p);

  // Changes nothing, yet counts as one of the six events at the end.
  o.e->SetHarness("", "");
  o.e->SetHarness("never", "");
  EXPECT_EQ(onDisk(o.d.path).ask_me, "never");
  EXPECT_EQ(onDisk(o.d.path).colour_space, "rec2100_pq");
  o.e->SetHarness("", "rec2100_hlg");
  EXPECT_EQ(onDisk(o.d.path).ask_me, "never");
  EXPECT_EQ(onDisk(o.d.path).colour_space, "rec2100_hlg");

  o.e->SetProxy(640);
  EXPECT_EQ(onDisk(o.d.path).proxy, 640);

  o.e->SetRecording(std::nullopt, std::nullopt, "none");
  Project got = onDisk(o.d.path);
  EXPECT_EQ(got.recording_names, "blur");
  EXPECT_THAT(got.recording_hide, ElementsAre("Bank", "Mail"));
  EXPECT_EQ(got.recording_with, "none");
  o.e->SetRecording("show", std::vector<std::string>{}, std::nullopt);
  got = onDisk(o.d.path);
  EXPECT_EQ(got.recording_names, "show");
  EXPECT_THAT(got.recording_hide, IsEmpty()) << "a given empty list clears";
  EXPECT_EQ(got.recording_with, "none");
  // Three harness calls, one for the proxy and two for the recording make six.
  EXPECT_EQ(typesOf(o.sub).size(), 6u) << "every call saves and announces, even an empty one";
}

Still stillOf(std::string id, std::string name = "") {
  Still s;
  s.id = std::move(id);
  s.name = std::move(name);
  return s;
}

TEST(ProjectSettings, AddStillNumbersAboveTheHighestInUse) {
  struct Case {
    const char* what;
    std::vector<std::string> ids;
    std::string name;
    std::string wantID, wantName;
  };
  // With still1 and still3 the next is 4, and the gap at 2 stays open. Of the five ids in the
  // third row only still2 yields a number, as the prefix is case-sensitive and must be followed by
  // a digit, so the next is 3.
  const Case cases[] = {
      {"no stills", {}, "", "still1", "Still 1"},
      {"a gap below the highest", {"still1", "still3"}, "  ", "still4", "Still 4"},
      {"other ids do not count",
       {"still2", "look9", "still", "stillx7", "Still8"},
       "",
       "still3",
       "Still 3"},
      {"text after the number is ignored", {"still5b"}, "Warm", "still6", "Warm"},
      {"a given name stays untrimmed", {}, " Warm ", "still1", " Warm "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Project p = projectOf();
    for (const std::string& id : c.ids) p.stills.push_back(stillOf(id, "x"));
    Opened o(p);
    // Comes with an id of its own, which AddStill has to overwrite.
    Still given = stillOf("still1", c.name);
    given.timeline = "tl1";
    given.at = 42;
    const Still got = o.e->AddStill(given);
    EXPECT_EQ(got.id, c.wantID);
    EXPECT_EQ(got.name, c.wantName);
    EXPECT_EQ(got.at, 42);
    const Project disk = onDisk(o.d.path);
    ASSERT_EQ(disk.stills.size(), c.ids.size() + 1);
    EXPECT_EQ(disk.stills.back(), got);
    EXPECT_THAT(typesOf(o.sub), ElementsAre("project"));
  }
}

TEST(ProjectSettings, StillsAreFoundAndRemovedByIdOrName) {
  Project p = projectOf();
  // The third still is named like the first one's id, so the key "still1" fits both.
  p.stills = {stillOf("still1", "Day"), stillOf("still2", "Night"), stillOf("still3", "still1")};
  Opened o(p);
  const auto before = o.e->Project();

  EXPECT_EQ(o.e->Still("Night")->id, "still2");
  EXPECT_EQ(o.e->Still("still1")->name, "Day") << "the first in list order wins";
  EXPECT_FALSE(o.e->Still("night"));

  // A key that fits nothing returns before publish, hence no event and no file.
  EXPECT_FALSE(o.e->RemoveStill("Dusk"));
  EXPECT_THAT(typesOf(o.sub), IsEmpty());
  EXPECT_FALSE(there(o.file()));

  EXPECT_TRUE(o.e->RemoveStill("Night"));
  std::vector<std::string> ids;
  for (const Still& s : onDisk(o.d.path).stills) ids.push_back(s.id);
  EXPECT_THAT(ids, ElementsAre("still1", "still3"));
  EXPECT_THAT(typesOf(o.sub), ElementsAre("project"));
  EXPECT_EQ(before->stills.size(), 3u) << "a record read before keeps its stills";
}

Project twoSources() {
  Project p = projectOf();
  Source s2 = p.sources[0];
  s2.id = "s2";
  s2.name = "broll";
  p.sources.push_back(s2);
  return p;
}

TEST(ProjectSettings, SetColourChangesAllOrNothing) {
  Opened o(twoSources());
  const auto oldProject = o.e->Project();
  const Sources oldSrc = o.e->Src();

  // s9 stands between two known ids, so s1 has been coloured on the working copy by the time the
  // call fails.
  auto st = o.e->SetColour({"s1", "s9", "s2"}, "slog3");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "no source s9");
  EXPECT_EQ(o.e->Project(), oldProject);
  EXPECT_TRUE(o.e->Src().same(oldSrc));
  EXPECT_THAT(typesOf(o.sub), IsEmpty());
  EXPECT_FALSE(there(o.file()));

  ASSERT_TRUE(o.e->SetColour({"s2", "s1"}, "slog3"));
  for (const Source& s : onDisk(o.d.path).sources) EXPECT_EQ(s.colour, "slog3") << s.id;
  EXPECT_EQ(o.e->Src().find("s1")->colour, "slog3");
  EXPECT_EQ(o.e->Src().find("s2")->colour, "slog3");
  EXPECT_THAT(typesOf(o.sub), ElementsAre("project"));
  // What was read before the change stays as it was.
  EXPECT_EQ(oldSrc.find("s1")->colour, "");
  EXPECT_EQ(oldProject->sources[0].colour, "");
}

TEST(ProjectSettings, ChecksRunAgainWhenTheSourcesChange) {
  TempDir d;
  Project p = projectOf();
  p.sources[0].audio = "s1.wav";
  auto e = openIn(d.path, p);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  Op o = insertOp(0, 50, 20);
  o.a = "A1";
  applyOK(*e, "tl1", requestOf({o}));
  auto midLines = [&] {
    int n = 0;
    const auto found = e->Checks("tl1");
    for (const Finding& f : *found) n += f.check == "mid-line";
    return n;
  };
  // Nothing is found yet, so the finding below can only come from the new lines.
  EXPECT_EQ(midLines(), 0);
  // The clip ends at source frame 70, inside the line.
  ASSERT_TRUE(e->SetLines("s1", {Line{.in = 60, .out = 80, .text = "hello"}}));
  EXPECT_EQ(midLines(), 1) << "the checks of the unchanged timeline are run against the new lines";
  // The added list holds what this edit brings in. If the findings it is measured against still
  // dated from before SetLines, the old cut would appear here as new.
  Result r = applyOK(*e, "tl1", requestOf({insertOp(100, 10)}));
  for (const Finding& f : r.checks->added)
    EXPECT_NE(f.check, "mid-line") << "the cut was already checked against the new lines";
}

TEST(ProjectSettings, HeardLinesReplaceTheSourceTranscript) {
  Project p = twoSources();
  p.sources[0].lines = {Line{.in = 0, .out = 5, .text = "old"}};
  Opened o(p);
  const Line hello{.in = 10, .out = 20, .text = "hello", .words = {}, .speaker = "A"};

  ASSERT_TRUE(o.e->SetHeard("s1", {hello}, "whisper"));
  Source got = onDisk(o.d.path).sources[0];
  EXPECT_THAT(got.lines, ElementsAre(hello));
  EXPECT_EQ(got.heard, "whisper");
  EXPECT_EQ(o.e->Src().find("s1")->heard, "whisper");

  // No lines are given, but the call still goes through SetHeard, so heard is set to "subtitles".
  ASSERT_TRUE(o.e->SetLines("s2", {}));
  got = onDisk(o.d.path).sources[1];
  EXPECT_THAT(got.lines, IsEmpty());
  EXPECT_EQ(got.heard, "subtitles");
  EXPECT_EQ(o.e->Src().find("s1")->heard, "whisper") << "the other source stays";
  EXPECT_THAT(typesOf(o.sub), ElementsAre("project", "project"));

  for (auto st : {o.e->SetHeard("s7", {hello}, "whisper"), o.e->SetLines("", {hello})}) {
    ASSERT_FALSE(st);
    EXPECT_THAT(st.error().message(), ::testing::StartsWith("no source "));
  }
  EXPECT_THAT(typesOf(o.sub), IsEmpty());
}

TEST(ProjectSettings, MarkPreparedOnlyWhileTheTestHolds) {
  Opened o;
  const SoundBrief sound{.level_db = -18, .pauses = 3, .bpm = 120, .tempo_sure = 0.8};
  std::vector<std::string> saw;
  auto notReady = [&](const Source& s) {
    // Notes each source it is shown, so the test can tell how often it ran.
    saw.push_back(s.id);
    return !s.index.ready;
  };

  auto none = o.e->MarkPrepared("s9", notReady, sound);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no source s9");
  EXPECT_THAT(saw, IsEmpty()) << "no source, no test";

  // A refusal is no error: the result is good and holds false, which is why both are checked.
  auto refused = o.e->MarkPrepared(
      "s1", [](const Source&) { return false; }, sound);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
  EXPECT_FALSE(o.e->Project()->sources[0].index.ready);
  EXPECT_THAT(typesOf(o.sub), IsEmpty());
  EXPECT_FALSE(there(o.file()));

  auto marked = o.e->MarkPrepared("s1", notReady, sound);
  ASSERT_TRUE(marked);
  EXPECT_TRUE(*marked);
  const Index got = onDisk(o.d.path).sources[0].index;
  EXPECT_TRUE(got.ready);
  EXPECT_EQ(got.sound, sound);
  EXPECT_TRUE(o.e->Src().find("s1")->index.ready);
  EXPECT_THAT(typesOf(o.sub), ElementsAre("project"));

  // The first marking set index.ready, so notReady now says false and nothing is stored.
  auto again = o.e->MarkPrepared("s1", notReady, sound);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again) << "the stored, already marked source is what the test sees";
  // Two entries, one from the marking and one from the repeat, since the refused call used its own
  // test.
  EXPECT_THAT(saw, ElementsAre("s1", "s1"));
}

TEST(ProjectSettings, AFailedSaveKeepsTheChangeAndIsAProblem) {
  Opened o;
  // A file below project.tulvo turns that path into a directory, so the project can't be written
  // there.
  spit(o.d / "project.tulvo/blocked", "");
  o.e->SetProject("Renamed", 0, 0, 0);
  EXPECT_EQ(o.e->Project()->name, "Renamed");
  // The save comes before the event in publish, so its warning is queued first.
  EXPECT_THAT(typesOf(o.sub), ElementsAre("warning", "project"));
  EXPECT_THAT(o.e->Problems(), ElementsAre(HasSubstr("Changes to the project couldn't be saved")));

  std::filesystem::remove_all(o.file());
  o.e->SetProxy(960);
  // The successful save clears the problem the failed one left.
  EXPECT_THAT(o.e->Problems(), IsEmpty());
  const Project disk = onDisk(o.d.path);
  EXPECT_EQ(disk.name, "Renamed") << "the next save writes the whole record";
  EXPECT_EQ(disk.proxy, 960);
}

}  // namespace
}  // namespace tulvo::engine
