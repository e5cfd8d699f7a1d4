/*
 * Runs ThreadStore against a real temporary folder. The tests put runs in memory with hold or lay
 * out files with put, call the store, then look at the files, the log on stderr, the runs held or
 * a fresh store loaded by reopened. hold marks nothing, so a save after it needs SaveAll or Touch
 * to have something to write. Mu must be held around Touch and LetGo, and must be free when a
 * save, Load or Recall is called. Where the saver's timing matters, a Gate stands in for the
 * clock.
 */
#include "internal/server/agent/runs/thread_store.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/thread_saver_gate_test.h"
#include "internal/testdir/testdir.h"

namespace tulvo::runs {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
// A run record; inside a test, Run names the test's own member.
using Rec = runs::Run;

// Valid base64 of just the first bytes of a picture, which is enough because the store decodes the
// text without looking at the image.
constexpr const char* kPNG = "data:image/png;base64,iVBORw0KGgo=";
constexpr const char* kJPEG = "data:image/jpeg;base64,/9j/4A==";

// An empty thread makes the run a conversation of its own, keyed by its id. Fields not named here
// keep their defaults.
Rec run(std::string id, std::string thread, std::string status, std::string started) {
  return Rec{.id = std::move(id),
             .thread = std::move(thread),
             .timeline = "t1",
             .agent = "claude",
             .prompt = "tighten the cut",
             .status = std::move(status),
             .started = std::move(started)};
}

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the parent folders first, so a test can lay out files under the agent folder, which the
// fixture does not create.
void put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> ids(const std::vector<Rec>& runs) {
  std::vector<std::string> out;
  for (const Rec& r : runs) out.push_back(r.id);
  return out;
}

// A missing folder gives an empty set, as ec takes the error in place of an exception. The set is
// sorted, so expected names are listed in that order.
std::set<std::string> names(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

// A thread of two runs and one of its own, with every kind of step and two
// pictures.
std::vector<Rec> conversations() {
  Rec first = run("r1-100000", "r1-100000", "done", "2026-12-21T10:00:00Z");
  first.images = {kPNG, kJPEG};
  first.ended = "2026-12-21T10:01:00.25Z";
  first.steps = {Step{.kind = "tool",
                      .text = "Trim",
                      .status = "completed",
                      .id = "c1",
                      .time = "2026-12-21T10:00:01Z"},
                 Step{.kind = "text", .text = "Done · trimmed", .time = "2026-12-21T10:00:02Z"}};
  Rec second = run("r2-100500", "r1-100000", "done", "2026-12-21T10:05:00.5Z");
  second.session = "s1";
  second.variants = {{"a", "p1"}, {"b", "p2"}};
  second.steps = {Step{.kind = "ask",
                       .text = "Delete the clip?",
                       .status = "answered",
                       .id = "ask1",
                       .options = {AskOption{.id = "o1", .name = "Allow", .kind = "allow_once"}}},
                  Step{.kind = "question",
                       .text = "Which take?",
                       .status = "answered",
                       .id = "ask2",
                       .questions = {Question{.question = "Which take?",
                                              .header = "Take",
                                              .options = {QuestionOption{.label = "2"}}}},
                       .answers = {{"Which take?", "2"}}},
                  Step{.kind = "pause",
                       .text = "Paused when the editor stopped",
                       .status = "resumed",
                       .until = "2026-12-21T10:06:00Z"}};
  // Its thread is empty, so its file takes its own id: r3-101000.json.
  Rec other = run("r3-101000", "", "failed", "2026-12-21T10:10:00Z");
  other.error = "no answer";
  return {first, second, other};
}

class Store : public testing::Test {
 protected:
  void SetUp() override { store.Folder = agent; }

  // What the store holds, as the page would read it.
  static std::vector<std::string> json(const std::vector<Rec>& runs) {
    // Comparing the JSON text covers each field the encoder writes, steps and pictures included.
    std::vector<std::string> out;
    for (const Rec& r : runs) out.push_back(jsonform::toJSON(r));
    return out;
  }
  void hold(std::vector<Rec> runs) {
    std::lock_guard lock(store.Mu);
    store.Runs = std::move(runs);
  }
  std::vector<Rec> held() {
    std::lock_guard lock(store.Mu);
    return store.Runs;
  }
  // A fresh store on the same folder, loaded.
  std::vector<Rec> reopened(int64_t* n = nullptr) {
    ThreadStore again;
    again.Folder = agent;
    again.Load();
    // Declared after the store, so the lock is released once the result is copied and before the
    // store and its mutex are destroyed.
    std::lock_guard lock(again.Mu);
    if (n) *n = again.N;
    return again.Runs;
  }

  // Members are destroyed in reverse order, so the store and its saver end before the temporary
  // folder goes.
  testdir::TempDir dir;
  std::string agent = dir / "agent";
  ThreadStore store;
};

TEST_F(Store, ThreadsRoundTripWithStepsCardsAndPictures) {
  const auto runs = conversations();
  hold(runs);
  EXPECT_TRUE(store.SaveAll());

  // Three runs give two files, because r2-100500 belongs to thread r1-100000 and shares its file.
  EXPECT_THAT(names(agent + "/threads"), ElementsAre("r1-100000.json", "r3-101000.json"));
  EXPECT_THAT(names(agent + "/pictures"), ElementsAre("r1-100000-0.png", "r1-100000-1.jpg"));
  EXPECT_EQ(read(agent + "/pictures/r1-100000-0.png"), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(read(agent + "/pictures/r1-100000-1.jpg"), "\xff\xd8\xff\xe0");
  const std::string file = read(agent + "/threads/r1-100000.json");
  EXPECT_THAT(file, testing::StartsWith(R"([{"id":"r1-100000",)"));
  EXPECT_THAT(file,
              HasSubstr(R"("images":["pictures/r1-100000-0.png","pictures/r1-100000-1.jpg"])"));
  EXPECT_EQ(file.find('\n'), std::string::npos) << "written compactly";
  EXPECT_EQ(file.find("base64"), std::string::npos) << "pictures leave the JSON";
  struct stat st {};
  ASSERT_EQ(::stat((agent + "/threads/r1-100000.json").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat((agent + "/pictures").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  int64_t n = 0;
  EXPECT_EQ(json(reopened(&n)), json(runs));
  EXPECT_EQ(n, 3);
}

TEST_F(Store, OnlyMarkedThreadsAreWrittenAndPicturesOnce) {
  hold(conversations());
  {
    std::lock_guard lock(store.Mu);
    store.Touch("r1-100000");
  }
  EXPECT_TRUE(store.SaveNow());
  // r3-101000 is held too but has no mark, so it gets no file.
  EXPECT_THAT(names(agent + "/threads"), ElementsAre("r1-100000.json"));
  // Replaces the saved picture with other bytes. If the next save wrote the picture again, the PNG
  // bytes would take the place of "kept".
  put(agent + "/pictures/r1-100000-0.png", "kept");
  {
    std::lock_guard lock(store.Mu);
    store.Touch("r1-100000");
    store.Touch("r9-000000");  // a mark without runs writes nothing
  }
  EXPECT_TRUE(store.SaveNow());
  EXPECT_EQ(read(agent + "/pictures/r1-100000-0.png"), "kept");
  EXPECT_THAT(names(agent + "/threads"), ElementsAre("r1-100000.json"));
  EXPECT_TRUE(store.SaveNow()) << "nothing marked is nothing failed";
}

TEST_F(Store, WithoutAFolderNothingIsWritten) {
  store.Folder.clear();
  hold(conversations());
  EXPECT_FALSE(store.SaveAll());
  EXPECT_TRUE(names(dir.path).empty());
}

TEST_F(Store, AFailedWriteStaysMarkedForTheNextSave) {
  hold(conversations());
  // A plain file in the folder's place makes both creating the folder and writing into it fail, so
  // each of the four kinds of message in SaveNow is logged.
  put(agent + "/threads", "a file where the folder goes");
  put(agent + "/pictures", "a file where the folder goes");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.SaveAll());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("agent: the conversations could not be saved"));
  EXPECT_THAT(log, HasSubstr("agent: conversation r3-101000 could not be saved"));
  EXPECT_THAT(log, HasSubstr("agent: a prompt's pictures could not be saved"));
  EXPECT_THAT(log, HasSubstr("agent: pictures/r1-100000-1.jpg could not be saved"));

  fs::remove(agent + "/threads");
  fs::remove(agent + "/pictures");
  EXPECT_TRUE(store.SaveNow()) << "marked again, so written without a new mark";
  EXPECT_EQ(json(reopened()), json(conversations()));
}

TEST_F(Store, AHalfWrittenSaveAndADamagedFileAreSkipped) {
  const auto runs = conversations();
  hold(runs);
  ASSERT_TRUE(store.SaveAll());
  // What a kill during a save leaves: the temporary file beside its target.
  const std::string whole = read(agent + "/threads/r3-101000.json");
  put(agent + "/threads/.r3-101000.json.4711.tmp", whole.substr(0, whole.size() / 2));
  // Breaks off inside its first run and can't be decoded, but the two good files must still load.
  put(agent + "/threads/r5-000000.json", R"([{"id":"r5-000000","status":)");
  testing::internal::CaptureStderr();
  const auto back = reopened();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(json(back), json(runs));
  EXPECT_THAT(log,
              HasSubstr("agent: conversation " + agent + "/threads/r5-000000.json can't be read"));
  // Half a JSON text would be reported like the damaged file if it were read, so silence about it
  // shows that temporary files are passed over.
  EXPECT_EQ(log.find(".tmp"), std::string::npos);
}

TEST_F(Store, LoadPausesRunsCutShortOrdersByStartAndCountsOn) {
  // Still running, with an old error and a question waiting: loading must clear the error, expire
  // the question and add a pause step.
  Rec cut = run("r57-120000", "", "running", "2026-12-21T10:15:00.5Z");
  cut.error = "stale";
  cut.steps = {Step{.kind = "ask", .text = "Go on?", .status = "waiting", .id = "ask1"}};
  // This is 09:15 in UTC, so it comes first although its clock time reads latest of the three.
  const Rec early = run("r3-091500", "r3-091500", "done", "2026-12-21T11:15:00+02:00");
  // Half a second before the run cut short. Compared as text the two would swap, since "." sorts
  // before "Z".
  const Rec whole = run("r4-101500", "r3-091500", "done", "2026-12-21T10:15:00Z");
  // The file's number, 60, is above that of the run inside it, 57, and the counter must take the
  // higher.
  put(agent + "/threads/r60-120000.json", jsonform::toJSON(std::vector<Rec>{cut}));
  // Listed latest first, so the order found after loading comes from the sort and not from the
  // file.
  put(agent + "/threads/r3-091500.json", jsonform::toJSON(std::vector<Rec>{whole, early}));

  int64_t n = 0;
  const auto runs = reopened(&n);
  EXPECT_THAT(ids(runs), ElementsAre("r3-091500", "r4-101500", "r57-120000"));
  EXPECT_EQ(n, 60) << "the next run takes 61";
  const Rec& paused = runs[2];
  EXPECT_EQ(paused.status, "paused");
  EXPECT_EQ(paused.error, "");
  ASSERT_EQ(paused.steps.size(), 2u);
  EXPECT_EQ(paused.steps[0].status, "expired");
  EXPECT_EQ(paused.steps[1].kind, "pause");
  EXPECT_EQ(paused.steps[1].text, "Paused when the editor stopped");
  EXPECT_EQ(paused.steps[1].status, "paused");
}

TEST_F(Store, LoadReadsTheNewestWholeFilesUntil200Runs) {
  const auto now = fs::file_time_type::clock::now();
  // Writes a thread file with the given number of runs and sets its modification time, as the
  // newest files are read first.
  const auto thread = [&](const std::string& key, int runs, std::chrono::hours age) {
    std::vector<Rec> list;
    for (int i = 0; i < runs; ++i)
      list.push_back(run(key + "-" + std::to_string(i), key, "done", "2026-12-21T10:00:00Z"));
    const std::string path = agent + "/threads/" + key + ".json";
    put(path, jsonform::toJSON(list));
    fs::last_write_time(path, now - age);
  };
  // From the newest, r3 gives 120 runs and r2 brings the total to 220, past 200, so r1 is not
  // read. r2 stays whole although the limit falls inside it.
  thread("r1", 150, std::chrono::hours(3));
  thread("r2", 100, std::chrono::hours(2));
  thread("r3", 120, std::chrono::hours(1));
  std::set<std::string> threads;
  for (const Rec& r : reopened()) threads.insert(r.thread);
  EXPECT_THAT(threads, ElementsAre("r2", "r3"));
  // reopened loads a store of its own, so the fixture's stays empty.
  EXPECT_EQ(held().size(), 0u);
}

TEST_F(Store, OlderRunsFileMigrates) {
  // r2-100100 names this run as its thread, so the four old runs give three files.
  Rec pictured = run("r1-100000", "", "done", "2026-12-21T10:00:00Z");
  pictured.images = {kPNG, kJPEG};
  const std::vector<Rec> old{pictured,
                             run("r2-100100", "r1-100000", "done", "2026-12-21T10:01:00Z"),
                             run("r3-100200", "", "running", "2026-12-21T10:02:00Z"),
                             run("r4-100300", "", "cancelled", "2026-12-21T10:03:00Z")};
  const std::string oldJSON = jsonform::toJSON(old);
  // The first run is complete and the text breaks off in the second. The case expects no runs and
  // no thread files from it.
  const std::string damaged = R"([{"id":"r1-100000","status":"done"},{"id":)";
  const std::string migrated = jsonform::toJSON(std::vector<Rec>{old[3]});

  struct Case {
    const char* name;
    std::function<void(const std::string&)> setup;
    std::vector<std::string> threads;  // the thread files after opening
    bool runsFileKept;
    std::vector<std::string> runs;
    const char* log;
  };
  const std::vector<Case> cases{
      {"three threads",
       [&](const std::string& a) { put(a + "/runs.json", oldJSON); },
       {"r1-100000.json", "r3-100200.json", "r4-100300.json"},
       false,
       {"r1-100000", "r2-100100", "r3-100200", "r4-100300"},
       ""},
      {"damaged runs.json is kept and reported",
       [&](const std::string& a) { put(a + "/runs.json", damaged); },
       {},
       true,
       {},
       "runs.json can't be read"},
      {"already migrated",
       [&](const std::string& a) {
         // Holds only r4-100300 while runs.json has four runs, so finding a single run afterwards
         // shows that runs.json was left unread.
         put(a + "/threads/r4-100300.json", migrated);
         put(a + "/runs.json", oldJSON);
       },
       {"r4-100300.json"},
       true,
       {"r4-100300"},
       ""},
      {"a failed save keeps runs.json",
       [&](const std::string& a) {
         put(a + "/runs.json", oldJSON);
         // Makes the save after the migration fail. The runs must still be in memory, and
         // runs.json must stay as their only copy on disk.
         put(a + "/threads", "a file where the folder goes");
       },
       {},
       true,
       {"r1-100000", "r2-100100", "r3-100200", "r4-100300"},
       "the conversations could not be saved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testdir::TempDir here;
    const std::string a = here / "agent";
    c.setup(a);
    const std::string before = read(a + "/runs.json");
    ThreadStore s;
    s.Folder = a;
    testing::internal::CaptureStderr();
    s.Load();
    const std::string log = testing::internal::GetCapturedStderr();
    // An empty expectation matches any log, so only the cases with a text check it.
    EXPECT_THAT(log, HasSubstr(c.log));
    std::set<std::string> threads;
    // In the last case threads is a plain file, which counts as no thread files.
    if (fs::is_directory(a + "/threads")) threads = names(a + "/threads");
    EXPECT_EQ(threads, std::set<std::string>(c.threads.begin(), c.threads.end()));
    EXPECT_EQ(fs::exists(a + "/runs.json"), c.runsFileKept);
    if (c.runsFileKept) {
      EXPECT_EQ(read(a + "/runs.json"), before);
    }
    std::lock_guard lock(s.Mu);
    EXPECT_EQ(ids(s.Runs), c.runs);
  }

  // After the migration the threads read back whole, pictures and all.
  put(agent + "/runs.json", oldJSON);
  const auto runs = reopened();
  EXPECT_FALSE(fs::exists(agent + "/runs.json"));
  EXPECT_THAT(names(agent + "/pictures"), ElementsAre("r1-100000-0.png", "r1-100000-1.jpg"));
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_THAT(runs[0].images, ElementsAre(kPNG, kJPEG));
  EXPECT_EQ(runs[2].status, "paused") << "it was running when the editor stopped";
  // The first reopening read runs.json and this one reads the thread files, so equal JSON shows
  // that the migration kept the runs whole, the pause included.
  EXPECT_EQ(json(reopened()), json(runs));
}

TEST_F(Store, TheSaverWritesWhatWasMarked) {
  Gate gate;
  {
    ThreadStore s(gate.pause());
    s.Folder = agent;
    {
      std::lock_guard lock(s.Mu);
      s.Runs = conversations();
      s.Touch("r3-101000");
    }
    s.Signal();
    // The saver now stands in its pause with the mark set, so the missing file shows that nothing
    // is written before the pause ends.
    gate.entered(1);
    EXPECT_FALSE(fs::exists(agent + "/threads/r3-101000.json"));
    gate.release();
    // Brings on a second pause, which the loop reaches only after save_ has returned, so waiting
    // for it also waits for the first save to end.
    s.Signal();
    gate.entered(2);  // the saver is past its first save
    EXPECT_THAT(names(agent + "/threads"), ElementsAre("r3-101000.json"));
  }
}

// 201 runs: P (paused), T (marked), K (kept), A (two runs, done) and 196
// single done threads after them.
std::vector<Rec> crowd() {
  std::vector<Rec> runs{run("r1-000001", "", "paused", "2026-12-21T09:00:01Z"),
                        run("r2-000002", "", "done", "2026-12-21T09:00:02Z"),
                        run("r3-000003", "", "done", "2026-12-21T09:00:03Z"),
                        run("r4-000004", "", "done", "2026-12-21T09:00:04Z"),
                        run("r5-000005", "r4-000004", "done", "2026-12-21T09:00:05Z")};
  runs[3].images = {kPNG};
  runs[4].steps = {Step{.kind = "text", .text = "Trimmed", .time = "2026-12-21T09:00:06Z"}};
  // Ids run from r6 to r201. These runs share one start time, later than the first five, so they
  // keep the order they are added in.
  for (int i = 6; runs.size() < 201; ++i)
    runs.push_back(run("r" + std::to_string(i) + "-100000", "", "done", "2026-12-21T10:00:00Z"));
  return runs;
}

TEST_F(Store, LetGoDropsTheOldestFreeThreadAndRecallBringsItBackWhole) {
  const auto all = crowd();
  hold(all);
  // Writes the files and clears the marks, so the mark made below is the only one LetGo meets.
  ASSERT_TRUE(store.SaveAll());
  {
    std::lock_guard lock(store.Mu);
    store.Written = {{"r4-000004", "done"}, {"r5-000005", "done"}, {"r6-100000", "done"}};
    store.Touch("r2-000002");
    // From the oldest on, r1 is paused, r2 is marked and r3 is the one to keep, so thread r4 goes
    // with both its runs and 201 becomes 199.
    store.LetGo("r3-000003");
    EXPECT_EQ(store.Runs.size(), 199u);
    const auto left = ids(store.Runs);
    EXPECT_THAT(std::vector<std::string>(left.begin(), left.begin() + 4),
                ElementsAre("r1-000001", "r2-000002", "r3-000003", "r6-100000"));
    EXPECT_EQ(store.Written.size(), 1u) << "the written signatures of the let go runs go too";
    store.LetGo("r3-000003");
    EXPECT_EQ(store.Runs.size(), 199u) << "at 200 or fewer nothing more goes";
  }
  EXPECT_TRUE(fs::exists(agent + "/threads/r4-000004.json")) << "its file stays";

  ASSERT_TRUE(store.Recall("r4-000004").ok());
  // Equality covers order as well as content: r4 and r5 return to their places before r6, with
  // their picture and step.
  EXPECT_EQ(json(held()), json(all));
  ASSERT_TRUE(store.Recall("r4-000004").ok());
  EXPECT_EQ(held().size(), 201u) << "a thread held is not read again";
  ASSERT_TRUE(store.Recall("r999-000000").ok()) << "no file: a new conversation";
  EXPECT_EQ(held().size(), 201u);
}

TEST_F(Store, LetGoKeepsEveryThreadThatMayNotGo) {
  auto runs = crowd();
  for (Rec& r : runs) r.status = "paused";
  // Running counts as busy just as paused does, so no thread is free and the store stays above its
  // limit.
  runs[10].status = "running";
  hold(runs);
  // LetGo needs the lock held, and held() would take it a second time, so the runs are counted
  // directly.
  std::lock_guard lock(store.Mu);
  store.LetGo("");
  EXPECT_EQ(store.Runs.size(), 201u);
}

TEST_F(Store, RecallRefusesNamesThatLeaveTheFolder) {
  put(dir / "escape.json", jsonform::toJSON(std::vector<Rec>{run("escape", "", "done", "")}));
  put(agent + "/threads/r1-000001.json", "[]");
  // The last name is nine characters and a NUL, which the length 10 keeps; up to the NUL it names
  // the file just written.
  for (const std::string& name : {std::string(""), std::string(".."), std::string("../escape"),
                                  std::string("threads/../../escape"), std::string("a/b"),
                                  std::string("a\\b"), std::string("r1-000001\0", 10)}) {
    SCOPED_TRACE(name);
    auto st = store.Recall(name);
    ASSERT_FALSE(st.ok());
    // A good name without a file gives success, so the invalid kind shows that the name itself was
    // refused.
    EXPECT_EQ(st.error().kind(), errs::Kind::invalid);
  }
  EXPECT_TRUE(held().empty());

  put(agent + "/threads/r2-000002.json", "not json");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.Recall("r2-000002").ok())
      << "a file there that can't be read is no new thread";
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("can't be read"));
}

}  // namespace
}  // namespace tulvo::runs
