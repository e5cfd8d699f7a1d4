/*
 * Runs engines on temporary folders and checks what a caller and a later open would see: the files
 * on disk, the list of problems, the revisions and the events. A save is made to fail by putting a
 * folder where the file belongs, and works again once that folder is removed. Tests that look at a
 * second open end the first engine before it, by a scope or a reset, so that the new one has only
 * the disk to go by. The last test leaves the disk aside and fills the subscribers' queues.
 */
#include "internal/engine/session/engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/session/engine_fixture_test.h"
#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"
#include "internal/lag/lag.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// The path starts from the source folder built into the test, so the fixtures are found whatever
// folder the test is run from.
std::string golden(const std::string& name) {
  return slurp(std::string(TULVO_SOURCE_DIR) + "/internal/engine/testdata/folder/" + name);
}

// A delete names its clips in the list clips, while the move below sets the single field clip; the
// two aren't interchangeable.
Op deleteOp(std::string clip, bool ripple = false) {
  Op o;
  o.op = "delete";
  o.clips = {std::move(clip)};
  o.ripple = ripple;
  return o;
}

Op moveOp(std::string clip, int64_t at) {
  Op o;
  o.op = "move";
  o.clip = std::move(clip);
  o.at = at;
  return o;
}

TEST(Folder, FilesAreWrittenAsStored) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->SaveProject());
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  applyOK(*e, "tl1", requestOf({insertOp(0, 50)}, 0, "Cut in the interview"));
  applyOK(*e, "tl1", requestOf({insertOp(50, 30, 100)}, 1, "Cut in more"));
  // The two inserts bring the timeline to revision 2, and this delete is what makes the engine
  // take a snapshot first. That is why the file compared below is snapshots/tl1/2.json.
  applyOK(*e, "tl1", requestOf({deleteOp("c2", true)}, 2, "Take it out"));
  applyOK(*e, "tl1", requestOf({moveOp("c1", 10)}, 3));
  ASSERT_TRUE(e->NewTimeline("Spare", ""));
  // tl2 is made only to be deleted: what should be left of it is the .deleted file, with neither a
  // timeline file nor a history folder.
  ASSERT_TRUE(e->Delete("tl2"));

  const std::vector<std::pair<std::string, std::string>> files = {
      {"project.tulvo", "project.tulvo"},
      {"timelines/tl1.json", "tl1.json"},
      {"log/tl1.jsonl", "tl1.jsonl"},
      {"history/tl1/index.json", "index.json"},
      {"snapshots/tl1/2.json", "snapshot-2.json"},
  };
  // The times in the files differ from run to run, so they are taken out before the text is
  // compared with the fixture. The rest must match to the character, layout included.
  for (const auto& [path, fixture] : files)
    EXPECT_EQ(withoutTimes(slurp(d / path)), golden(fixture)) << path;
  EXPECT_TRUE(there(d / "timelines/tl2.deleted"));
  EXPECT_FALSE(there(d / "timelines/tl2.json"));
  EXPECT_FALSE(there(d / "history/tl2"));

  // Each entry joins the form a file should have and its path with a colon. The tombstone is
  // listed as empty, the log as lines, and the timeline and project files have forms of their own.
  std::vector<std::string> check = {
      "project:" + (d / "project.tulvo"),        "laid:" + (d / "timelines/tl1.json"),
      "lines:" + (d / "log/tl1.jsonl"),          "compact:" + (d / "history/tl1/index.json"),
      "compact:" + (d / "snapshots/tl1/2.json"), "empty:" + (d / "timelines/tl2.deleted"),
  };
  // The fixtures cover only the index of the history folder, so the state files beside it are
  // picked up from the folder itself.
  for (const auto& f : std::filesystem::directory_iterator(d / "history/tl1"))
    check.push_back("compact:" + f.path().string());
  EXPECT_EQ(outsideReaderFaults(check), "");
}

// A timeline file as another program or an older editor may have left it.
std::string timelineJSON(
    const std::string& id, const std::string& name,
    const std::string& rest = R"("tracks":[{"id":"V1","kind":"video","name":"V1"}])") {
  // rest is pasted in as it stands, so it must be whole JSON members with no comma at either end.
  // The default gives one video track, because a timeline without tracks is set aside at open.
  return R"({"id":")" + id + R"(","name":")" + name + R"(",)" + rest + "}";
}

// A timeline handed to openIn in memory rather than read from the folder. Its name starts with
// Base, so a test can tell by the name whether this one or the file was opened.
Timeline baseOf(const std::string& id) {
  Timeline t;
  t.id = id;
  t.name = "Base " + id;
  t.fps = 25;
  t.tracks = {Track{.id = "V1", .kind = "video", .name = "V1"}};
  return t;
}

// The order is the engine's own, and the tests compare it too.
std::vector<std::string> idsOf(Engine& e) {
  std::vector<std::string> out;
  for (const auto& t : e.Timelines()) out.push_back(t->id);
  return out;
}

TEST(Folder, OpenSortsOutTheTimelineFiles) {
  TempDir d;
  ASSERT_TRUE(std::filesystem::create_directories(d / "timelines"));
  // Two files claim the id tl1. The later one by file name is opened, as the check for the name B
  // shows, and the other causes no problem entry.
  spit(d / "timelines/a.json", timelineJSON("tl1", "A"));
  spit(d / "timelines/b.json", timelineJSON("tl1", "B"));
  spit(d / "timelines/e.json", "{not json");
  spit(d / "timelines/f.json",
       R"({"id":"tl2","w":0,"fps":0,"tracks":[{"id":"V1","kind":"video"}],"unknown":1})");
  spit(d / "timelines/tl3.json", timelineJSON("tl 3", "Blank"));
  spit(d / "history/tl3/index.json", "{}");
  spit(d / "timelines/tl4.json", timelineJSON("tl4", "Old", R"("tracks":[])"));
  spit(d / "timelines/tl7.deleted", "");
  // With no size in the project either, tl2's zero width has nothing to inherit and must come out
  // as 1920 by 1080.
  Project p = projectOf();
  p.w = 0;
  p.h = 0;
  // Both base timelines have no file of their own, but tl7 has a tombstone, so only tl8 is opened.
  // It comes before the timelines read from files. The new timeline at the end gets tl5 although
  // tl8 is in use, so ids are filled from the lowest free number and not counted on from the
  // highest.
  auto e = openIn(d.path, p, {baseOf("tl7"), baseOf("tl8")});

  EXPECT_THAT(idsOf(*e), ElementsAre("tl8", "tl1", "tl2"));
  EXPECT_EQ(e->Get("tl1")->timeline->name, "B");
  auto tl2 = e->Get("tl2")->timeline;
  EXPECT_EQ(tl2->w, 1920);
  EXPECT_EQ(tl2->h, 1080);
  EXPECT_EQ(tl2->fps, 24);

  auto problems = e->Problems();
  ASSERT_EQ(problems.size(), 3u);
  // The reason in brackets comes from the JSON parser, so the pattern leaves its words open. This
  // check also pins the form of the stamp, eight digits, T, six digits and Z, which the next two
  // leave out.
  EXPECT_THAT(problems[0], MatchesRegex("timelines/e\\.json can't be opened \\(.+\\): it was moved "
                                        "to timelines/e\\.json\\.broken-[0-9]{8}T[0-9]{6}Z, and "
                                        "its history kept"));
  EXPECT_EQ(withoutTimes(problems[1]),
            "timelines/tl3.json can't be opened (its id \"tl 3\" isn't one): it was moved to "
            "timelines/tl3.json.broken-<stamp>, and its history kept");
  EXPECT_EQ(withoutTimes(problems[2]),
            "timelines/tl4.json can't be opened (it has no tracks, or was made by an older "
            "editor): it was moved to timelines/tl4.json.broken-<stamp>, and its history kept");
  EXPECT_FALSE(there(d / "timelines/tl3.json"));
  // Setting a timeline file aside must not take its history along, or mending the file by hand
  // would bring back a timeline without its steps.
  EXPECT_TRUE(there(d / "history/tl3/index.json"));
  int broken = 0;
  for (const auto& f : std::filesystem::directory_iterator(d / "timelines"))
    broken += f.path().filename().string().find(".json.broken-") != std::string::npos;
  EXPECT_EQ(broken, 3);

  // The set-aside files keep their ids from new timelines.
  EXPECT_EQ((*e->NewTimeline("New", ""))->id, "tl5");
}

// Each case breaks one rule in an otherwise good file. The timeline must still open, so that it
// can be looked at, and the problem must give the same words that a refused edit gives.
TEST(Folder, ATimelineThatBreaksTheEditorsRulesIsAProblemAtOpen) {
  const std::string tracks = R"("tracks":[{"id":"V1","kind":"video","name":"V1"}],)";
  const std::string clip = R"({"id":"c1","src":"s1","track":"V1","at":0,"len":10,"in":0})";
  struct Case {
    const char* rule;
    std::string clips;
    const char* said;
  };
  // The clips are placed so that no second rule is broken. In the overlap case c1 covers 0 to 10
  // and c2 starts at 5; in the case of one id twice the second clip starts at 20, clear of the
  // first, so only the id is at fault.
  const std::vector<Case> cases = {
      {"overlap", clip + R"(,{"id":"c2","src":"s1","track":"V1","at":5,"len":10,"in":0})",
       "clips s1 on V1 and s1 on V1 overlap on V1"},
      {"no track", R"({"id":"c1","src":"s1","track":"V9","at":0,"len":10,"in":0})",
       "s1 on V9 is on no track"},
      {"negative in", R"({"id":"c1","src":"s1","track":"V1","at":0,"len":10,"in":-1000000})",
       "s1 on V1 would be at 0 with in -1000000 and length 10"},
      {"one id twice", clip + R"(,{"id":"c1","src":"s1","track":"V1","at":20,"len":10,"in":0})",
       "clips s1 on V1 and s1 on V1 have the same id c1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    TempDir d;
    spit(d / "timelines/tl1.json",
         timelineJSON("tl1", "Cut", tracks + R"("clips":[)" + c.clips + "]"));
    auto e = openIn(d.path);
    ASSERT_TRUE(e->Get("tl1"));
    EXPECT_THAT(e->Problems(),
                ElementsAre("\u201cCut\u201d breaks a rule of the editor (" + std::string(c.said) +
                            "): edits to it are refused until that is mended"));
  }

  // An edit that leaves both is refused by that rule, as the problem says.
  TempDir d;
  spit(d / "timelines/tl1.json",
       timelineJSON("tl1", "Cut", tracks + R"("clips":[)" + cases.back().clips + "]"));
  auto e = openIn(d.path);
  // A marker touches no clip, so its refusal shows that the whole timeline is checked after an
  // edit and not just the part that was edited.
  Op mark;
  mark.op = "marker";
  mark.at = 3;
  mark.name = "here";
  auto marked = e->Apply("tl1", requestOf({mark}));
  // A refusal by a rule is still a Result with a value, whose status is error. The Result itself
  // fails for other reasons, such as a save that couldn't be written.
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->status, Outcome::error);
  EXPECT_THAT(marked->error, HasSubstr(cases.back().said));
  EXPECT_THAT(e->Get("tl1")->timeline->markers, IsEmpty());
}

TEST(Folder, AnUnreadableFileIsLeftWhereItIsAndOpensLater) {
  TempDir d;
  // A folder in the file's place makes the read fail whoever runs the test, whereas taking away
  // read permission wouldn't stop root.
  ASSERT_TRUE(std::filesystem::create_directories(d / "timelines/tl1.json"));
  {
    auto e = openIn(d.path, projectOf(), {baseOf("tl1")});
    EXPECT_FALSE(e->Get("tl1")) << "a base timeline must not overwrite a file that may be good";
    EXPECT_THAT(e->Problems(),
                ElementsAre("timelines/tl1.json couldn't be read (Is a directory): it was left "
                            "where it is, and opens with the project once it can be read"));
    // SaveAll must succeed and leave the folder alone: a timeline that wasn't opened has nothing
    // to save, and writing the base one here would replace what couldn't be read.
    ASSERT_TRUE(e->SaveAll());
    EXPECT_TRUE(std::filesystem::is_directory(d / "timelines/tl1.json"));
  }
  std::filesystem::remove(d / "timelines/tl1.json");
  spit(d / "timelines/tl1.json", timelineJSON("tl1", "From the file"));
  // The same base timeline is given again, but now the file can be read and wins over it.
  auto e = openIn(d.path, projectOf(), {baseOf("tl1")});
  EXPECT_EQ(e->Get("tl1")->timeline->name, "From the file");
  EXPECT_THAT(e->Problems(), IsEmpty());
}

// Runs what on another thread. Should it still wait after 10 s, the test
// fails and the named pipes are opened and closed at both ends until it
// ends, which lets an open or a read that waits on one go on.
template <class F>
void finishes(F what, const std::vector<std::string>& pipes) {
  // The destructor of a future from std::async waits for its thread, so leaving early on a timeout
  // would only hang there. The thread has to be brought to an end first.
  auto running = std::async(std::launch::async, what);
  // get passes on an exception that was thrown in the thread, which would otherwise be lost.
  if (running.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return running.get();
  ADD_FAILURE() << "still waiting on a named pipe";
  ::signal(SIGPIPE, SIG_IGN);
  // With O_NONBLOCK these opens don't wait themselves. Opening the write end fails while nobody
  // reads, hence the check of fd. Where both ends meet, a waiting open returns, and the close then
  // gives a waiting read its end of file. SIGPIPE is ignored because a write in the other thread
  // may find the read end closed again, which would end the whole test program.
  while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    for (const std::string& p : pipes)
      for (int flags : {O_RDONLY, O_WRONLY})
        if (int fd = ::open(p.c_str(), flags | O_NONBLOCK); fd >= 0) ::close(fd);
  running.get();
}

// /dev/zero can be read without end and a pipe without a writer holds up a plain open, so an
// engine that didn't look at the kind of file first would hang here. Each kind is put in more than
// one place, since timelines, histories, proposals and logs are read separately.
TEST(Folder, FilesThatAreNoFilesAreProblemsAndTheOpenFinishes) {
  TempDir d;
  std::filesystem::create_directories(d / "timelines");
  std::filesystem::create_directories(d / "proposals");
  std::filesystem::create_directories(d / "history/tl3");
  std::filesystem::create_directories(d / "log");
  std::filesystem::create_symlink("/dev/zero", d / "timelines/tl1.json");
  // tl3 is a good timeline with an unreadable history and log. It must open all the same, with the
  // history started afresh.
  spit(d / "timelines/tl3.json", timelineJSON("tl3", "Kept"));
  std::filesystem::create_symlink("/dev/zero", d / "history/tl3/index.json");
  const std::vector<std::string> pipes = {d / "timelines/tl2.json", d / "proposals/p1.json",
                                          d / "log/tl3.jsonl"};
  for (const std::string& p : pipes) ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;

  finishes(
      [&] {
        auto e = openIn(d.path);
        ASSERT_TRUE(e);
        EXPECT_THAT(idsOf(*e), ElementsAre("tl3"));
        EXPECT_THAT(
            e->Problems(),
            ElementsAre("timelines/tl1.json couldn't be read (it is a device, not a file): it was "
                        "left where it is, and opens with the project once it can be read",
                        "timelines/tl2.json couldn't be read (it is a named pipe, not a file): it "
                        "was left where it is, and opens with the project once it can be read",
                        "The undo history of tl3 can't be read (history/tl3/index.json: it is a "
                        "device, not a file): it starts afresh",
                        "proposals/p1.json can't be read (it is a named pipe, not a file), and was "
                        "left where it is"));
        // The step log is a pipe too: the step is made, and its line is a warning.
        applyOK(*e, "tl3", requestOf({insertOp(0, 50)}));
        // Only the last problem is looked at, as the four from the open are still in the list
        // before it.
        EXPECT_THAT(e->Problems().back(),
                    HasSubstr("couldn't be saved: it is a named pipe, not a file"));
      },
      pipes);
}

TEST(Folder, AnEditWhoseSaveFailedIsNotMade) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  applyOK(*e, "tl1", requestOf({insertOp(0, 50)}));
  // The subscription starts after the first step, so the queue holds only events from the attempts
  // that fail.
  auto sub = e->Subscribe();
  // The file is replaced by a folder that has a file in it, so the new timeline file can't take
  // its place.
  std::filesystem::remove(d / "timelines/tl1.json");
  spit(d / "timelines/tl1.json/blocked", "");

  const std::string msg = "Changes to \u201cMain\u201d couldn't be saved: Is a directory";
  // Each way a timeline takes a step: none lands while its file can't be
  // written, and the timeline, its history and the events stay as the disk.
  const std::vector<std::pair<const char*, std::function<errs::Result<Result>()>>> steps = {
      {"apply", [&] { return e->Apply("tl1", requestOf({insertOp(0, 10)})); }},
      {"undo", [&] { return e->Undo("tl1", ""); }},
      {"keep",
       [&]() -> errs::Result<Result> {
         auto p = e->Begin("tl1", "More", "agent", "", {insertOp(0, 5)}, false, "");
         if (!p) return p.error();
         return e->Keep(p->id, "");
       }},
  };
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    auto r = step();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), errs::Kind::io);
    EXPECT_EQ(r.error().message(), msg);
    EXPECT_EQ(e->Get("tl1")->rev, 1);
    EXPECT_EQ(e->Get("tl1")->timeline->clips.size(), 1u);
    EXPECT_EQ(e->History("tl1", 0)->steps.size(), 1u);
    EXPECT_THAT(e->Problems(), ElementsAre(msg));
    // The queue is emptied in each round, so an event is reported under the step that sent it.
    // Other types may come, as beginning a proposal isn't undone by the failed keep.
    for (auto ev = sub.queue->TryNext(); ev; ev = sub.queue->TryNext())
      EXPECT_NE(ev->type, "timeline") << "an event for a step that was not made";
  }
  EXPECT_THAT(e->Proposals("tl1", false), Each(Field(&Proposal::status, "open")))
      << "a proposal is kept only once its step is on disk";
  EXPECT_EQ(slurp(d / "log/tl1.jsonl").find("\"rev\":2"), std::string::npos)
      << "no log line for a step that was not made";
  // SaveAll reports the blocked file too, though the last step on disk and the one in memory are
  // the same.
  EXPECT_FALSE(e->SaveAll());

  std::filesystem::remove_all(d / "timelines/tl1.json");
  // Revision 1 was the last one made, so the first step that can be saved is 2, however many
  // attempts failed in between. The save that works also clears the problem.
  Result r = applyOK(*e, "tl1", requestOf({insertOp(0, 10)}));
  EXPECT_EQ(r.new_revision, 2) << "the revision that failed is given again";
  EXPECT_THAT(e->Problems(), IsEmpty());
  EXPECT_TRUE(e->SaveAll());
  e.reset();
  auto again = openIn(d.path);
  EXPECT_EQ(again->Get("tl1")->rev, 2);
  EXPECT_EQ((*again->History("tl1", 0)).steps.size(), 2u);
  EXPECT_THAT(again->Problems(), IsEmpty());
}

// A step cut short after its timeline file opens as a change outside the
// history, whose state file is written with the next save; when that save
// fails, the next one must still write it.
TEST(Folder, AFailedSaveAfterAnOutsideChangeLeavesNoStateFileUnwritten) {
  TempDir d;
  {
    auto e = openIn(d.path);
    ASSERT_TRUE(e->NewTimeline("Main", ""));
    applyOK(*e, "tl1", requestOf({insertOp(0, 50)}));
    // This copy is the history as it stood at revision 1. Putting it back after the second step
    // leaves a timeline file at revision 2 beside a history that ends at 1, which is what a crash
    // between the two writes leaves.
    std::filesystem::copy(d / "history/tl1", d / "history-at-1");
    applyOK(*e, "tl1", requestOf({insertOp(0, 20)}));
  }
  std::filesystem::remove_all(d / "history/tl1");
  std::filesystem::rename(d / "history-at-1", d / "history/tl1");
  auto e = openIn(d.path);
  std::filesystem::remove(d / "timelines/tl1.json");
  spit(d / "timelines/tl1.json/blocked", "");
  // This save fails on the timeline file. The state file owed for the outside change must still
  // count as unwritten afterwards, or the next index would name a file that isn't there.
  ASSERT_FALSE(e->Apply("tl1", requestOf({insertOp(0, 10)})));
  std::filesystem::remove_all(d / "timelines/tl1.json");
  applyOK(*e, "tl1", requestOf({insertOp(0, 10)}));
  EXPECT_TRUE(e->SaveAll());

  diskHistory h;
  ASSERT_TRUE(jsonform::fromJSON(slurp(d / "history/tl1/index.json"), h));
  // A step names the files of the states before and after it, and an empty name stands for no
  // file. Each file that is named must exist, or an undo after the next open would have nothing to
  // read.
  for (const diskStep& s : h.undo)
    for (const std::string& state : {s.before, s.after}) {
      if (state.empty()) continue;
      EXPECT_TRUE(std::filesystem::is_regular_file(d / ("history/tl1/" + state)))
          << "the index names " << state;
    }
  e.reset();
  auto again = openIn(d.path);
  EXPECT_THAT(again->Problems(), IsEmpty());
  // Three undos empty the timeline: the insert just made, the outside change that brought the clip
  // of 20, and the first insert of 50.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(again->Undo("tl1", "")) << i;
  EXPECT_TRUE(again->Get("tl1")->timeline->clips.empty());
}

TEST(Folder, AStepWhoseHistoryFailedPutsItsTimelineFileBack) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  applyOK(*e, "tl1", requestOf({insertOp(0, 50)}));
  const std::string saved = slurp(d / "timelines/tl1.json");
  // The history folder is moved away and a plain file put under its name, so the timeline file can
  // be written but nothing can be stored below history/tl1.
  std::filesystem::rename(d / "history/tl1", d / "history/kept");
  spit(d / "history/tl1", "");

  auto r = e->Apply("tl1", requestOf({insertOp(0, 10)}));
  ASSERT_FALSE(r);
  EXPECT_EQ(slurp(d / "timelines/tl1.json"), saved)
      << "the timeline file was written before its history failed, and is put back";
  std::filesystem::remove(d / "history/tl1");
  // The real history goes back before the second open, so what that open finds depends only on
  // whether the timeline file was restored. Without that it would be at revision 2 with two clips.
  std::filesystem::rename(d / "history/kept", d / "history/tl1");
  e.reset();
  auto again = openIn(d.path);
  EXPECT_EQ(again->Get("tl1")->rev, 1);
  EXPECT_EQ(again->Get("tl1")->timeline->clips.size(), 1u);
}

TEST(Folder, ProjectFileProblemsDoNotFailSaveAll) {
  TempDir d;
  auto e = openIn(d.path);
  spit(d / "project.tulvo/blocked", "");
  // SaveProject reports its own failure, while SaveAll answers for the timelines only. The
  // project's problem stays in the list even after SaveAll has succeeded, so it isn't lost from
  // view.
  EXPECT_FALSE(e->SaveProject());
  EXPECT_TRUE(e->SaveAll());
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  EXPECT_TRUE(e->SaveAll());
  auto problems = e->Problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "Changes to the project couldn't be saved: Is a directory");
}

TEST(Folder, ProblemsListSetAsideFilesThenFailedSavesByKey) {
  TempDir d;
  spit(d / "timelines/x.json", "[]");
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  std::filesystem::remove(d / "timelines/tl1.json");
  spit(d / "timelines/tl1.json/blocked", "");
  spit(d / "project.tulvo/blocked", "");
  // A rename goes ahead in memory when its save fails, unlike an edit, which is given up. The
  // failure is seen only in the problems.
  EXPECT_TRUE(e->Rename("tl1", "Renamed")) << "a failed save is no failure of the rename";
  EXPECT_FALSE(e->SaveProject());
  auto problems = e->Problems();
  // The timeline's save failed before the project's, yet the project comes second and the timeline
  // third, so the order isn't that of the failures. The timeline's entry carries its new name.
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_THAT(problems[0], HasSubstr("timelines/x.json can't be opened"));
  EXPECT_THAT(problems[1], HasSubstr("Changes to the project"));
  EXPECT_THAT(problems[2], HasSubstr("Changes to \u201cRenamed\u201d"));
}

TEST(Folder, AFailedStepLogLineIsAWarningToo) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  // Only the log is blocked here. The step counts as made once the timeline and its history are
  // written, so a log line that fails must not turn it into an error.
  spit(d / "log/tl1.jsonl/blocked", "");
  applyOK(*e, "tl1", requestOf({insertOp(0, 50)}, 0, "First"));
  EXPECT_THAT(e->Problems(), ElementsAre(HasSubstr("The step log of \u201cMain\u201d couldn't be "
                                                   "saved: Is a directory")));
  EXPECT_TRUE(e->SaveAll()) << "the timeline itself was saved";
  std::filesystem::remove_all(d / "log/tl1.jsonl");
  // The next line that can be written clears the warning. It bears revision 2, which shows that
  // the first step was made although its line had failed.
  applyOK(*e, "tl1", requestOf({insertOp(0, 10)}, 0, "Second"));
  EXPECT_THAT(e->Problems(), IsEmpty());
  EXPECT_THAT(withoutTimes(slurp(d / "log/tl1.jsonl")), HasSubstr(R"({"rev":2,"label":"Second")"));
}

TEST(Folder, ReadProject) {
  TempDir d;
  EXPECT_THAT(ReadProject(d.path).error().message(), HasSubstr("No such file or directory"));

  // The format isn't held against the file, and lists that are left out are read as empty.
  spit(d / "project.tulvo", R"({"format":"someone else's/9","id":"p9","name":"Old","fps":30})");
  auto p = ReadProject(d.path);
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_EQ(p->id, "p9");
  EXPECT_EQ(p->fps, 30);
  EXPECT_THAT(p->sources, IsEmpty());
  EXPECT_THAT(p->bins, IsEmpty());

  // null for a list is accepted like a missing one.
  spit(d / "project.tulvo", R"({"id":"p9","sources":null,"bins":null})");
  EXPECT_TRUE(ReadProject(d.path));

  std::filesystem::remove(d / "project.tulvo");
  std::filesystem::create_symlink("/dev/zero", d / "project.tulvo");
  EXPECT_EQ(ReadProject(d.path).error().message(),
            "open " + (d / "project.tulvo") + ": it is a device, not a file");

  std::filesystem::remove(d / "project.tulvo");
  // JSON that breaks off gives a message of the engine's own, with a cause kept beside it in the
  // error.
  spit(d / "project.tulvo", "{\"id\":");
  auto bad = ReadProject(d.path);
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().message(), HasSubstr("the project file can't be read: "));
  EXPECT_FALSE(bad.error().cause().empty());
}

TEST(Folder, TheProjectFileKeepsWhatANewerVersionWrote) {
  TempDir d;
  const std::string file = d / "project.tulvo";
  // A file saved by the engine is the starting point, so the keys added below are all that it
  // doesn't know.
  ASSERT_TRUE(openIn(d.path)->SaveProject());
  // Keys this version does not know, at the top, in a source and in the
  // records inside it.
  nlohmann::json newer = nlohmann::json::parse(slurp(file));
  newer["sharing"] = {{"with", "team"}, {"since", 3}};
  // source refers into newer, so the keys set through it end up in the text written below and in
  // the values that keptIn compares with.
  nlohmann::json& source = newer["sources"][0];
  source["rating"] = 5;
  source["media"][0]["hdr"] = {{"peak", 1000}};
  source["index"]["faces"] = 2;
  source["index"]["luma"]["p50"] = 0.4;
  // dump writes everything on one line, which isn't the engine's layout. The first reopen
  // therefore rewrites the file, and only the second can show that nothing is written.
  spit(file, newer.dump());
  auto keptIn = [&](const std::string& why) {
    nlohmann::json now = nlohmann::json::parse(slurp(file));
    EXPECT_EQ(now["sharing"], newer["sharing"]) << why;
    EXPECT_EQ(now["sources"][0]["rating"], 5) << why;
    EXPECT_EQ(now["sources"][0]["media"][0]["hdr"], source["media"][0]["hdr"]) << why;
    EXPECT_EQ(now["sources"][0]["index"]["faces"], 2) << why;
    EXPECT_EQ(now["sources"][0]["index"]["luma"]["p50"], 0.4) << why;
    // The format is the exception among what is kept: it is the one this engine writes.
    EXPECT_EQ(now["format"], kProjectFormat) << why;
  };
  // A save puts a new file in the place of the old one, so the inode changes with each write.
  // Unlike the time of change, it also tells two writes apart that follow closely.
  auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_ino;
  };

  // Opened as the host opens a project: read, then saved.
  auto reopen = [&] {
    auto p = ReadProject(d.path);
    EXPECT_TRUE(p) << p.error().message();
    auto e = openIn(d.path, *p);
    EXPECT_TRUE(e->SaveProject());
    return e;
  };
  // The engine that is returned isn't kept, so it is closed here before the next one opens the
  // same folder.
  reopen();
  keptIn("after the first open, which lays the file out as the engine does");
  const auto laid = inode();
  auto e = reopen();
  EXPECT_EQ(inode(), laid) << "an open that changes nothing writes nothing";
  keptIn("after an open");

  // No SaveProject follows, so the change of inode shows that SetProject writes the file itself.
  // This is the write in which unknown keys would be dropped if they weren't carried along in
  // memory.
  e->SetProject("Renamed", 0, 0, 0);
  EXPECT_NE(inode(), laid);
  keptIn("after a change");
  EXPECT_EQ(nlohmann::json::parse(slurp(file))["name"], "Renamed");
}

TEST(Folder, WhatWasSavedOpensAgain) {
  TempDir d;
  {
    auto e = openIn(d.path);
    ASSERT_TRUE(e->SaveProject());
    ASSERT_TRUE(e->NewTimeline("Main", ""));
    applyOK(*e, "tl1", requestOf({insertOp(0, 50)}));
  }
  auto p = ReadProject(d.path);
  ASSERT_TRUE(p);
  // The whole record is compared, so a field that is written but not read back, or the reverse, is
  // caught here.
  EXPECT_EQ(*p, projectOf());
  auto e = openIn(d.path, *p);
  auto got = e->Get("tl1");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->rev, 1);
  EXPECT_EQ(got->timeline->clips.size(), 1u);
  EXPECT_THAT(e->Problems(), IsEmpty());
}

// Whether the file is gone within a while: the history and snapshot
// folders are swept on a thread of their own after the open.
bool goneSoon(const std::string& path) {
  // At most 1000 waits of 10 ms, so a sweep that doesn't happen fails the test after about 10
  // seconds. The file is looked at again after the loop, as the last wait may have been enough.
  for (int i = 0; i < 1000 && there(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !there(path);
}

TEST(Folder, StrayTemporaryFilesAreSweptAtOpen) {
  TempDir d;
  // A temporary file of the engine is named by a dot, the file it is meant for, a number and .tmp.
  // The last two files are near misses: one has that form but is for a file the engine doesn't
  // write, the other has no number.
  spit(d / "timelines/.tl1.json.123.tmp", "{\"id\":");
  spit(d / "history/tl1/.s3.json.9.tmp", "");
  spit(d / "snapshots/tl1/.4.json.77.tmp", "");
  spit(d / "proposals/.p1.json.8.tmp", "{\"id\":");
  spit(d / ".project.tulvo.5.tmp", "");
  spit(d / ".audit.jsonl.5.tmp", "");
  spit(d / "timelines/.notes.tmp", "");
  auto e = openIn(d.path);
  // The first three are looked at without waiting, as they must be gone when the open returns. The
  // two in the history and snapshot folders may take longer.
  EXPECT_FALSE(there(d / "timelines/.tl1.json.123.tmp"));
  EXPECT_FALSE(there(d / "proposals/.p1.json.8.tmp"));
  EXPECT_FALSE(there(d / ".project.tulvo.5.tmp"));
  EXPECT_TRUE(goneSoon(d / "history/tl1/.s3.json.9.tmp"));
  EXPECT_TRUE(goneSoon(d / "snapshots/tl1/.4.json.77.tmp"));
  EXPECT_TRUE(there(d / ".audit.jsonl.5.tmp")) << "other files of the folder are not the engine's";
  EXPECT_TRUE(there(d / "timelines/.notes.tmp"));
  EXPECT_THAT(e->Problems(), IsEmpty());
}

// A file made in a history folder once it was seen to be swept stays,
// though the sweep's thread comes to that folder only later: it is a write
// in flight, not a crash's.
TEST(Folder, AFileMadeAfterItsFolderWasSweptStays) {
  TempDir d;
  // Folders before it in the sweep's order, to keep the thread busy.
  for (int k = 0; k < 20; ++k)
    for (int i = 0; i < 250; ++i)
      spit(d / ("history/a" + std::to_string(k) + "/.s" + std::to_string(i) + ".json.1.tmp"), "");
  // tl1 and zz sort after the folders named a, so 20 times 250, or 5000, files come before them in
  // the sweep.
  spit(d / "history/tl1/.s1.json.1.tmp", "");
  spit(d / "history/zz/.s1.json.1.tmp", "");
  Folder f(d.path, [](const Event&) {});
  f.sweepHistories();
  // After this call the old file in tl1 must be gone at once, without waiting for the thread. What
  // is written there from now on has to be left alone when the thread arrives.
  f.sweptBefore("history/tl1");
  EXPECT_FALSE(there(d / "history/tl1/.s1.json.1.tmp"));
  spit(d / "history/tl1/.s2.json.2.tmp", "");
  EXPECT_TRUE(goneSoon(d / "history/zz/.s1.json.1.tmp")) << "the sweep has passed tl1";
  EXPECT_TRUE(there(d / "history/tl1/.s2.json.2.tmp"));
}

TEST(Events, EachSubscriberHasItsOwnQueueOf64) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  auto slow = e->Subscribe();
  auto quick = e->Subscribe();
  int got = 0;
  // One rename sends one event, so 65 of them are one more than a queue holds. quick is emptied
  // after each and gets all 65, while slow isn't read and keeps the first limit of 64.
  for (int i = 0; i < 65; ++i) {
    ASSERT_TRUE(e->Rename("tl1", "Main " + std::to_string(i)));
    while (quick.queue->TryNext()) ++got;
  }
  EXPECT_EQ(got, 65);
  // Take tells whether a queue has missed an event. Only slow has, which shows that a full queue
  // doesn't affect the other subscriber.
  EXPECT_FALSE(lag::Take({quick.queue.get()}));
  EXPECT_TRUE(lag::Take({slow.queue.get()})) << "the 65th event found the queue full";
  int held = 0;
  while (auto ev = slow.queue->TryNext()) {
    EXPECT_EQ(ev->type, "timelines");
    ++held;
  }
  EXPECT_EQ(held, 64);

  quick.end();
  ASSERT_TRUE(e->Rename("tl1", "Again"));
  EXPECT_FALSE(quick.queue->TryNext()) << "an ended subscription gets nothing";
  // slow was emptied by the loop above, so it has room and receives events again despite the one
  // it missed.
  EXPECT_TRUE(slow.queue->TryNext());

  ASSERT_TRUE(e->Rename("tl1", "Last"));
  // One event is still queued at the close. Next hands it out first and then returns nothing
  // instead of waiting, which is how a reading thread learns that it can stop.
  e->Close();
  EXPECT_TRUE(slow.queue->Next()) << "what was queued is still read";
  EXPECT_FALSE(slow.queue->Next()) << "then the end";
  EXPECT_TRUE(slow.queue->Closed());
}

}  // namespace
}  // namespace tulvo::engine
