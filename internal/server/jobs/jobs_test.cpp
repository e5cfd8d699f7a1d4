/*
 * Drives a real queue over a temporary project, with a fake render in place of drawing and FFmpeg,
 * and checks the job states, the journal and the name checks that come out. A typical test holds
 * the fake render so that a job stays running, acts on the queue, then waits for a status, because
 * the worker changes jobs on its own thread. Journal tests write jobs.json by hand, call Reset to
 * load it and look at the list. A restart is played by a second queue on the same host and
 * project, which knows the first one's jobs only through the journal.
 */
#include "internal/server/jobs/jobs.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/safefile/read.h"
#include "internal/server/jobs/rendered.h"
#include "internal/testdir/testdir.h"

namespace tulvo::jobs {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Pair;

void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

std::string readFile(const std::string& path) {
  // A file that can't be read gives the empty text, so a caller can poll for a journal that is not
  // written yet.
  auto text = safefile::Read(path);
  return text ? *text : "";
}

using namespace std::chrono_literals;

// A render run that writes a small file at the job's path, or answers the
// failure it is given; held ones wait until let go or stopped.
struct FakeRender {
  std::mutex mu;
  // The _any kind, because only its wait takes a stop token: a held run then wakes when its job is
  // stopped, with no call to Let.
  std::condition_variable_any cv;
  bool hold = false;
  int runs = 0;
  std::vector<std::string> order;  // ids in the order they ran
  std::optional<errs::Error> fail;
  std::chrono::milliseconds lag{0};  // how long a stopped run takes to end

  RenderRun Run() {
    return [this](std::stop_token stop, const std::shared_ptr<Job>& job) -> errs::Status {
      std::unique_lock lock(mu);
      // Counted before the wait below, so WaitRuns returns while the run is still held and its job
      // still running.
      ++runs;
      order.push_back(job->id);
      cv.notify_all();
      cv.wait(lock, stop, [&] { return !hold; });
      // The wait ends on a release or on a stop, so the stop is looked at first; it also comes
      // before fail, as a stopped run must answer as one cut short.
      if (stop.stop_requested()) {
        // Let go before the sleep, or the lag would block the test and other runs that need mu.
        lock.unlock();
        std::this_thread::sleep_for(lag);
        return errs::Error("cut short");
      }
      if (fail) return *fail;
      // Six bytes, the size a done job is later expected to have. The folder must be there
      // already, since an ofstream makes none.
      std::ofstream(job->path) << "frames";
      return {};
    };
  }
  void Let() {
    std::lock_guard lock(mu);
    hold = false;
    cv.notify_all();
  }
  bool WaitRuns(int want) {
    std::unique_lock lock(mu);
    // Counts runs started since the beginning, not new ones: once one job has run, WaitRuns(1)
    // answers at once.
    return cv.wait_for(lock, 5s, [&] { return runs >= want; });
  }
};

// Waits until the job reaches the status.
bool reaches(Jobs& q, const std::string& id, const std::string& status) {
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < until) {
    // Taken before the status is read: a change that lands between the look and the wait still
    // ends this wait. Asked for afterwards, that beat would be missed.
    auto next = q.Moved.Next();
    {
      std::lock_guard lock(q.Mu);
      if (auto job = std::find_if(q.List_.begin(), q.List_.end(),
                                  [&](const auto& j) { return j->id == id; });
          job != q.List_.end() && (*job)->status == status)
        return true;
    }
    // Capped at 100 ms, so the status is looked at again even without a beat, and the 5 s limit
    // holds.
    server::Until(next, 100ms);
  }
  return false;
}

// Waits until the journal holds the text: a job writes it just after its
// last change is told.
bool journalHolds(const std::string& path, const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (readFile(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// An open project in a temp folder, its queue, and a data folder with the
// backend's record of renders.
class JobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.App = app.path;
    engine::Project p;
    p.id = "p1";
    p.name = "Jobs";
    p.fps = 25;
    p.w = 1920;
    p.h = 1080;
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    ASSERT_TRUE(e) << e.error().message();
    // The engine goes in before Reset, which binds the queue to whatever project is open at that
    // moment; the queue itself was built while there was none.
    proj.Eng.store(std::shared_ptr<engine::Engine>(std::move(*e)));
    q.Reset();
  }
  void TearDown() override {
    // Runs before the members are destroyed. The engine is null in the test that closes it by
    // itself.
    if (auto e = proj.Eng.load()) e->Close();
  }

  // A job of the timeline t1 to a file in the renders folder.
  std::shared_ptr<Job> ask(const std::string& file = "cut.mp4") {
    auto job = std::make_shared<Job>();
    job->timeline = "t1";
    job->preset = "h264";
    job->range = {0, 25};
    fs::create_directories(dir / "renders");
    job->path = dir / ("renders/" + file);
    return job;
  }
  Job copyOf(const std::string& id) {
    // Found before Mu is taken, as a std::mutex can't be locked twice by one thread. The id must
    // be a listed one: the answer is not checked for null.
    auto job = q.Find(id);
    std::lock_guard lock(q.Mu);
    return *job;
  }

  std::string journal() { return dir / "cache/jobs.json"; }
  std::vector<std::pair<std::string, std::string>> listed() {
    std::vector<std::pair<std::string, std::string>> out;
    std::lock_guard lock(q.Mu);
    for (const auto& job : q.List_) out.emplace_back(job->id, job->status);
    return out;
  }

  testdir::TempDir dir{"jobs-project"};
  testdir::TempDir app{"jobs-app"};
  testdir::TempDir elsewhere{"jobs-elsewhere"};
  server::Host host;
  server::Proj proj;
  FakeRender render;
  // Declared last and so destroyed first: its destructor waits for the jobs it started, which
  // still use render, proj and host.
  Jobs q{server::Server{&host, &proj}, render.Run()};
};

// A journal entry in its written order: more goes before created, after
// behind it.
std::string job(const std::string& id, const std::string& status, const std::string& more = "",
                const std::string& after = "") {
  // Both extras bring their own leading comma; left empty, the entry ends at created. The key
  // order matters, since the round-trip tests compare the saved text as a whole.
  return R"({"id":")" + id + R"(","kind":"render","timeline":"t1","name":"Cut","rev":4,)" +
         R"("preset":"h264","range":[0,240],"w":1920,"h":1080,"status":")" + status +
         R"(","progress":0.5)" + more + R"(,"created":"2026-12-27T10:00:00Z")" + after + "}";
}

TEST_F(JobsTest, LoadPausesActiveJobsAndKeepsOnlyFilesItCanVouchFor) {
  writeFile(dir / "renders/cut.mp4", "made");
  writeFile(dir / "renders/listed-gone.mp4", "made");
  // Leaves j6 with a path in the right folder but no file behind it.
  fs::remove(dir / "renders/listed-gone.mp4");
  writeFile(elsewhere / "secret.txt", "not a render");
  writeFile(elsewhere / "delivered.mov", "made");
  // This record is what lets j10 keep a file outside the project; secret.txt, just as far outside,
  // is never noted.
  NoteRendered(app.path, elsewhere / "delivered.mov");
  // The link lies in the renders folder while its target does not, so j11 shows that the place of
  // the name alone is not enough.
  fs::create_symlink(elsewhere / "secret.txt", dir / "renders/link.mp4");

  writeFile(journal(),
            "[" + job("j1", "queued") + "," + job("j3", "running") + "," + job("j4", "checking") +
                "," +
                // Only a file name: it lies in the renders folder.
                job("j5", "done", R"(,"file":"cut.mp4")") + "," +
                job("j6", "done", R"(,"path":")" + dir / "renders/listed-gone.mp4" + R"(")") + "," +
                job("j7", "failed", R"(,"path":"/nowhere/x.mp4","error":"full")") + "," +
                job("j9", "done", R"(,"path":")" + elsewhere / "secret.txt" + R"(")") + "," +
                job("j10", "done", R"(,"path":")" + elsewhere / "delivered.mov" + R"(")") + "," +
                job("j11", "done", R"(,"path":")" + dir / "renders/link.mp4" + R"(")") + "," +
                job("j12", "done", R"(,"file":"../../)" + elsewhere / "secret.txt" + R"(")") + "," +
                job("x99", "cancelled") + "," + job("j2", "cancelled") + "]");
  q.Reset();

  // Of the done jobs, j6 has no file, and j9, j11 and j12 lead outside the project, so they are
  // dropped. The failed j7 stays although its path doesn't exist. x99 goes because its id is not a
  // j with a number, and j2 keeps its place at the end: the list is not sorted by number.
  EXPECT_THAT(listed(), ElementsAre(Pair("j1", "paused"), Pair("j3", "paused"),
                                    Pair("j4", "paused"), Pair("j5", "done"), Pair("j7", "failed"),
                                    Pair("j10", "done"), Pair("j2", "cancelled")));
  // The highest number among the jobs kept. The dropped j11 and j12 don't count, so the next job
  // would be j11.
  EXPECT_EQ(q.n, 10);
  // Its entry had only a file name; the path was filled in from the renders folder.
  EXPECT_EQ(q.Find("j5")->path, dir / "renders/cut.mp4");
  EXPECT_EQ(q.Find("j7")->error, "full");
  EXPECT_EQ(q.Find("j9"), nullptr);
  EXPECT_TRUE(q.Made({dir / "renders/cut.mp4"}));
  EXPECT_TRUE(q.Made({"nothing", "cut.mp4"}));
  EXPECT_TRUE(q.Made({elsewhere / "delivered.mov"}));
  EXPECT_FALSE(q.Made({elsewhere / "secret.txt"}));
  EXPECT_FALSE(q.Made({"/nowhere/x.mp4"}));  // failed, not made
}

TEST_F(JobsTest, JournalRoundTripsInItsSavedForm) {
  // A done job is kept only while its file exists, so the file must be there before Reset.
  writeFile(dir / "renders/cut.mp4", "made");
  const std::string done =
      job("j2", "done", R"(,"path":")" + dir / "renders/cut.mp4" + R"(","file":"cut.mp4","size":4)",
          R"(,"finished":"2026-12-27T10:01:00.5Z",)"
          R"("qc":{"loudness":-16},"encoder":"libx264","engine":"cpu",)"
          R"("deliver":{"loudness":-16},"thread":"th1","resumed":1,"proxy":["a","b"])");
  writeFile(journal(), "[" + done + "]");
  q.Reset();
  // Removed so that the text read below can only come from Save.
  fs::remove(journal());
  q.Save();

  const std::string saved = readFile(journal());
  EXPECT_EQ(saved, jsonform::layOut("[" + done + "]"));
  // Pins the layout itself, one space for each level, which the comparison above can't do: both of
  // its sides would change together.
  EXPECT_EQ(saved.substr(0, 9), "[\n {\n  \"i");
  struct stat st {};
  ASSERT_EQ(stat(journal().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644);
}

TEST_F(JobsTest, LeftOutKeysStayOutOfTheJournal) {
  writeFile(journal(), "[" + job("j1", "failed") + "]");
  q.Reset();
  q.Save();
  // The entry has no path, size, error or finished time. Those must stay absent, not come back as
  // empty strings or zeros.
  EXPECT_EQ(readFile(journal()), jsonform::layOut("[" + job("j1", "failed") + "]"));
}

TEST_F(JobsTest, OlderPlaceIsReadAndMoved) {
  writeFile(dir / "renders/jobs.json", "[" + job("j4", "failed") + "]");
  q.Reset();
  EXPECT_THAT(listed(), ElementsAre(Pair("j4", "failed")));
  EXPECT_FALSE(fs::exists(dir / "renders/jobs.json"));
  EXPECT_NE(readFile(journal()).find("\"j4\""), std::string::npos);
}

TEST_F(JobsTest, UnreadableJournalsLoadNothing) {
  // An older file that does not parse stays where it is.
  writeFile(dir / "renders/jobs.json", "[{\"id\":");
  q.Reset();
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(fs::exists(dir / "renders/jobs.json"));
  EXPECT_FALSE(fs::exists(journal()));

  // The new place wins over the older one, even when it does not parse.
  writeFile(dir / "renders/jobs.json", "[" + job("j4", "failed") + "]");
  // Valid JSON, but an object where a list is expected. It still keeps the older file, with its
  // good j4, from being read.
  writeFile(journal(), "{}");
  q.Reset();
  EXPECT_TRUE(listed().empty());
}

TEST_F(JobsTest, ResetForgetsTheLastProjectsJobs) {
  writeFile(journal(), "[" + job("j1", "failed") + "]");
  q.Reset();
  bool cancelled = false;
  // Set by hand on a job that has already failed: Reset calls the cancel of a listed job whatever
  // its status.
  q.Find("j1")->cancel = [&] { cancelled = true; };
  // Otherwise the second Reset would read j1 straight back from the journal.
  fs::remove(journal());
  q.Reset();
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(q.n, 0);

  // Without an engine nothing is bound and nothing journalled.
  if (auto e = proj.Eng.load()) e->Close();
  proj.Eng.store(nullptr);
  q.Reset();
  EXPECT_EQ(q.Journal(), "");
  q.Save();
  EXPECT_FALSE(fs::exists(journal()));
}

TEST_F(JobsTest, NumbersGoOnFromTheJournalAndEachChangeIsTold) {
  writeFile(journal(), "[" + job("j3", "failed") + "," + job("j7", "cancelled") + "]");
  q.Reset();
  // Subscribed before the job is queued, as a subscriber gets only the changes from then on and
  // "queued" is the first one expected.
  auto [feed, end] = q.Subscribe();
  const Job queued = q.enqueue(ask());
  // The highest number in the journal is 7, so the next is 8; the gap between j3 and j7 is not
  // filled.
  EXPECT_EQ(queued.id, "j8");
  EXPECT_EQ(queued.status, "queued");
  ASSERT_TRUE(reaches(q, "j8", "done"));

  std::vector<std::string> told;
  // Stops at three changes, or when the next one fails to come within a second, so a lost change
  // ends in a failed comparison and not in a hang.
  for (Job copy; told.size() < 3 && feed->Next(copy, 1s);) told.push_back(copy.status);
  EXPECT_THAT(told, ElementsAre("queued", "running", "done"));
  end();
  const Job done = copyOf("j8");
  EXPECT_EQ(done.progress, 1);
  EXPECT_EQ(done.size, 6);
  EXPECT_FALSE(done.finished.empty());
  EXPECT_TRUE(Rendered(app.path, done.path));
  // The journal holds the list in its order, the new job last.
  ASSERT_TRUE(journalHolds(journal(), "\"done\""));
  const std::string saved = readFile(journal());
  EXPECT_LT(saved.find("\"j7\""), saved.find("\"j8\""));
}

TEST_F(JobsTest, AFailureKeepsItsWordsAndHint) {
  // Set before the job is queued, as the worker may run it at once.
  render.fail = errs::Hinted(errs::Error("the disk is full"), "Free some space");
  q.enqueue(ask());
  ASSERT_TRUE(reaches(q, "j1", "failed"));
  const Job failed = copyOf("j1");
  EXPECT_EQ(failed.error, "the disk is full");
  EXPECT_EQ(failed.hint, "Free some space");
  EXPECT_EQ(failed.size, 0);
}

TEST_F(JobsTest, CancelledJobsEndWithoutAnError) {
  render.hold = true;
  q.enqueue(ask("a.mp4"));
  q.enqueue(ask("b.mp4"));
  ASSERT_TRUE(render.WaitRuns(1));
  // Queued behind the first, on the one slot: cancelled, it never runs.
  EXPECT_TRUE(q.StopJob("j2"));
  EXPECT_EQ(copyOf("j2").status, "cancelled");
  // Running: the stop wins over the error the cut-short render gives.
  EXPECT_TRUE(q.StopJob("j1"));
  ASSERT_TRUE(reaches(q, "j1", "cancelled"));
  EXPECT_EQ(copyOf("j1").error, "");
  EXPECT_FALSE(q.StopJob("j9"));
  // A job that already ended stays as it was.
  EXPECT_TRUE(q.StopJob("j1"));
  EXPECT_EQ(copyOf("j1").status, "cancelled");

  render.hold = false;
  q.enqueue(ask("c.mp4"));
  ASSERT_TRUE(reaches(q, "j3", "done"));
  // j2 is absent because it was cancelled before its run was called, not cut short in it.
  EXPECT_THAT(render.order, ElementsAre("j1", "j3"));
  EXPECT_TRUE(journalHolds(journal(), "\"cancelled\""));
}

// However a job ends, it keeps none of what it rendered from alive: the
// list outlives many renders.
TEST_F(JobsTest, EndedJobsLetGoOfTheirTimelines) {
  // Weak pointers watch the timelines without keeping them alive themselves.
  std::vector<std::weak_ptr<const engine::Timeline>> held;
  auto withTimeline = [&](const std::string& file) {
    auto job = ask(file);
    auto tl = std::make_shared<const engine::Timeline>();
    held.push_back(tl);
    // Moved, so that the job holds the only strong reference once this function returns.
    job->tl = std::move(tl);
    job->eng = proj.Eng.load();
    q.enqueue(job);
    // The tests keep the jobs themselves alive. A timeline that expires was therefore let go by
    // the queue, not freed along with its job.
    return job;
  };
  render.hold = true;
  auto running = withTimeline("a.mp4");
  auto queued = withTimeline("b.mp4");
  ASSERT_TRUE(render.WaitRuns(1));
  EXPECT_FALSE(held[0].expired());
  EXPECT_TRUE(q.StopJob("j2"));  // cancelled while queued
  EXPECT_TRUE(q.StopJob("j1"));  // cancelled while it ran
  ASSERT_TRUE(reaches(q, "j1", "cancelled"));
  render.hold = false;
  auto done = withTimeline("c.mp4");
  ASSERT_TRUE(reaches(q, "j3", "done"));
  render.fail = errs::Error("the disk is full");
  auto failed = withTimeline("d.mp4");
  ASSERT_TRUE(reaches(q, "j4", "failed"));
  // Follows the wait for "failed" directly, so a job must have dropped its timeline by the time
  // its final status can be seen.
  for (size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(held[i].expired()) << "job " << i + 1;
  std::lock_guard lock(q.Mu);
  for (const auto& job : {running, queued, done, failed}) EXPECT_EQ(job->eng, nullptr) << job->id;
}

TEST_F(JobsTest, ProjectsShareTheHostsRenderSlots) {
  // Set before the two queues are built, because a queue on a host without a gate runs its jobs on
  // one of its own.
  host.RenderGate = std::make_shared<server::gate>(1);
  server::Proj other;
  FakeRender otherRender;
  Jobs first{server::Server{&host, &proj}, render.Run()};
  Jobs second{server::Server{&host, &other}, otherRender.Run()};
  render.hold = true;
  first.enqueue(ask("a.mp4"));
  ASSERT_TRUE(render.WaitRuns(1));
  auto j = std::make_shared<Job>(*ask("b.mp4"));
  second.enqueue(j);
  // Time for the second queue to start its job wrongly. Its render is not held, so with a free
  // slot it would run at once.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(otherRender.runs, 0);
  render.Let();
  ASSERT_TRUE(reaches(second, "j1", "done"));
  // Neither queue was Reset, so each numbers its own jobs from 1 and both have a j1.
  EXPECT_TRUE(reaches(first, "j1", "done"));
}

TEST_F(JobsTest, PauseAndResumeCarryJobsOverARestart) {
  auto made = proj.Eng.load()->NewTimelineFrom("Cut", engine::Timeline{});
  ASSERT_TRUE(made);
  q.Reset();
  render.hold = true;
  for (const std::string file : {"a.mp4", "b.mp4"}) {
    auto j = ask(file);
    j->timeline = made->id;
    q.enqueue(j);
    // Only the first pass waits. On the second, the count is already 1 and b.mp4 stays queued
    // behind the held a.mp4.
    ASSERT_TRUE(render.WaitRuns(1));
  }
  auto gone = ask("c.mp4");
  gone->timeline = "t-gone";
  q.enqueue(gone);
  q.Pause();
  EXPECT_EQ(copyOf("j1").status, "paused");
  EXPECT_EQ(copyOf("j2").status, "paused");
  EXPECT_EQ(q.enqueue(ask("d.mp4")).error, "The project was closed");

  // The next start reads the journal and queues the paused jobs again.
  Jobs next{server::Server{&host, &proj}, render.Run()};
  next.Reset();
  // Let go before Resume, so the jobs queued again run through.
  render.Let();
  next.Resume();
  ASSERT_TRUE(reaches(next, "j1", "done"));
  ASSERT_TRUE(reaches(next, "j2", "done"));
  auto resumed = next.Find("j1");
  auto lost = next.Find("j3");
  std::lock_guard lock(next.Mu);
  EXPECT_EQ(resumed->resumed, 1);
  // The timeline's revision at the time of the resume; the job was queued without one set.
  EXPECT_EQ(resumed->rev, proj.Eng.load()->Rev(made->id));
  EXPECT_EQ(lost->status, "failed");
  EXPECT_EQ(lost->error, "Its timeline is gone");
}

TEST_F(JobsTest, StopCancelsQueuedJobsAndJournalsThem) {
  render.hold = true;
  q.enqueue(ask("a.mp4"));
  ASSERT_TRUE(render.WaitRuns(1));
  q.enqueue(ask("b.mp4"));
  q.Stop();
  ASSERT_TRUE(reaches(q, "j1", "cancelled"));
  EXPECT_EQ(copyOf("j2").status, "cancelled");
  const std::string saved = readFile(journal());
  EXPECT_EQ(saved.find("\"queued\""), std::string::npos);
  EXPECT_EQ(q.enqueue(ask("c.mp4")).status, "cancelled");
}

TEST_F(JobsTest, AStoppedRenderStaysStoppedAtTheNextStart) {
  auto made = proj.Eng.load()->NewTimelineFrom("Cut", engine::Timeline{});
  ASSERT_TRUE(made);
  render.hold = true;
  // Stop has to sit out these 300 ms, or the checks after it would still find the job running.
  render.lag = 300ms;  // a frame in hand when the stop comes
  auto j = ask("a.mp4");
  j->timeline = made->id;
  q.enqueue(j);
  ASSERT_TRUE(render.WaitRuns(1));
  const fs::path part = dir / "renders/.j1.part.mp4";
  // The fake render leaves no temporary file, so one is put where a cut-short run of j1 would have
  // it.
  std::ofstream(part) << "half";
  q.Stop();
  // The process may end as Stop returns: what it left must already hold.
  EXPECT_EQ(copyOf("j1").status, "cancelled");
  EXPECT_EQ(readFile(journal()).find("\"running\""), std::string::npos);
  EXPECT_FALSE(fs::exists(part));

  Jobs next{server::Server{&host, &proj}, render.Run()};
  next.Reset();
  next.Resume();
  std::this_thread::sleep_for(200ms);
  // Still the one run from before the stop. A run counts as soon as it starts, so the hold, which
  // is still on, couldn't hide a second.
  EXPECT_EQ(render.runs, 1);
  auto again = next.Find("j1");
  ASSERT_TRUE(again);
  std::lock_guard lock(next.Mu);
  EXPECT_EQ(again->status, "cancelled");
}

TEST_F(JobsTest, TakenAndWritingNames) {
  render.hold = true;
  writeFile(dir / "renders/there.mp4", "x");
  q.enqueue(ask("a.mp4"));
  ASSERT_TRUE(render.WaitRuns(1));
  q.enqueue(ask("b.mp4"));
  EXPECT_TRUE(q.taken(dir / "renders/there.mp4"));
  EXPECT_TRUE(q.taken(dir / "renders/b.mp4"));  // queued, not there yet
  EXPECT_FALSE(q.taken(dir / "renders/c.mp4"));
  // The same file spelled another way still matches: paths are compared in their plain form, not
  // as raw text.
  EXPECT_TRUE(q.writing(dir / "renders/./a.mp4"));
  EXPECT_FALSE(q.writing(dir / "renders/A.mp4"));  // letter case counts
  // There on disk, so taken, yet no job writes to it.
  EXPECT_FALSE(q.writing(dir / "renders/there.mp4"));
  q.StopJob("j2");
  EXPECT_FALSE(q.taken(dir / "renders/b.mp4"));
  EXPECT_FALSE(q.writing(dir / "renders/b.mp4"));
  render.Let();
  ASSERT_TRUE(reaches(q, "j1", "done"));
  EXPECT_FALSE(q.writing(dir / "renders/a.mp4"));
  // Writing ends with the job, but the name stays taken: the file is there now, and a done job
  // keeps its path.
  EXPECT_TRUE(q.taken(dir / "renders/a.mp4"));
}

TEST(RenderedTest, KeepsEachPathOnceNewestLast) {
  testdir::TempDir app{"jobs-app"};
  EXPECT_FALSE(Rendered(app.path, "/out/a.mp4"));
  NoteRendered(app.path, "/out/a.mp4");
  NoteRendered(app.path, "/out/b.mp4");
  NoteRendered(app.path, "/out/a.mp4");
  EXPECT_TRUE(Rendered(app.path, "/out/a.mp4"));
  // Whole paths are compared; the start of a noted one is not a match.
  EXPECT_FALSE(Rendered(app.path, "/out/a"));
  // Noting a.mp4 again moved it behind b.mp4 and added no second entry.
  EXPECT_EQ(readFile(RenderedRecord(app.path)), "[\n \"/out/b.mp4\",\n \"/out/a.mp4\"\n]");
  // No data folder, no record.
  NoteRendered("", "/out/c.mp4");
  EXPECT_FALSE(Rendered("", "/out/c.mp4"));
}

TEST(JobNumberTest, ReadsOnlyTheJobForm) {
  // A j followed by digits and nothing else gives the number; other text gives 0, so 0 can stand
  // for "not a job id".
  for (auto [id, want] : std::vector<std::pair<std::string, int64_t>>{
           {"j1", 1}, {"j42", 42}, {"j", 0}, {"", 0}, {"x3", 0}, {"j3a", 0}, {"j-3", 0}})
    EXPECT_EQ(JobNumber(id), want) << id;
}

}  // namespace
}  // namespace tulvo::jobs
