// A child process edits a project and is killed at random moments; each
// time the folder must open with every committed revision and only whole
// files.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::IsEmpty;

// What the child reports after each step it committed.
struct Done {
  char id[8];
  int64_t rev;
  int64_t clips;
};

void report(int out, const std::string& id, const Result& r) {
  Done d{};
  std::strncpy(d.id, id.c_str(), sizeof d.id - 1);
  d.rev = r.new_revision;
  d.clips = static_cast<int64_t>(r.timeline->clips.size());
  // One write below PIPE_BUF lands whole.
  if (::write(out, &d, sizeof d) != static_cast<ssize_t>(sizeof d)) _exit(3);
}

// Makes every write of the process past the first few bytes of a file fail
// (as a full disk does), or lifts that.
void failWrites(bool fail) {
  rlimit lim{};
  ::getrlimit(RLIMIT_FSIZE, &lim);
  lim.rlim_cur = fail ? 16 : lim.rlim_max;
  if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(5);
}

// Edits two timelines with every kind of step until it is killed, from
// several threads at once when threads is above 1; with stretches, writes
// fail for a stretch of steps now and then, and the steps refused for it
// are not reported. With proposing, two proposals lie over the first
// timeline, so every step writes their files again.
[[noreturn]] void editUntilKilled(const std::string& dir, int out, unsigned seed, bool stretches,
                                  int threads, bool proposing) {
  // A write past the limit fails with EFBIG instead of ending the process.
  ::signal(SIGXFSZ, SIG_IGN);
  auto opened = Engine::Open(projectOf(), {}, dir);
  if (!opened) _exit(2);
  Engine& e = **opened;
  while (e.Timelines().size() < 2)
    if (!e.NewTimeline("Cut " + std::to_string(e.Timelines().size() + 1), "")) _exit(2);
  while (proposing && e.Proposals("tl1", false).size() < 2) {
    Op mark;
    mark.op = "marker";
    mark.name = "agent";
    if (!e.Begin("tl1", "Agent", "agent", "", {insertOp(1000, 10), mark}, false, "")) _exit(2);
  }
  const Done ready{"", -1, 0};
  if (::write(out, &ready, sizeof ready) != static_cast<ssize_t>(sizeof ready)) _exit(3);
  auto edit = [&](unsigned from) {
    std::mt19937 rng(from);
    bool failing = false;
    for (int n = 0; n < 100000; ++n) {
      if (stretches && n % 12 == 0) failWrites(failing = rng() % 2);
      const std::string id = rng() % 2 ? "tl1" : "tl2";
      const auto t = e.Get(id)->timeline;
      const unsigned pick = rng() % 100;
      errs::Result<Result> r = Result{};
      if (pick < 15) {
        r = e.Undo(id, "");
      } else if (pick < 25) {
        r = e.Redo(id, "");
      } else if (pick < 30) {
        auto h = e.History(id, 0);
        if (h->back.empty()) continue;
        r = e.BackTo(id, h->back[rng() % h->back.size()], "");
      } else if (pick < 45 && !t->clips.empty()) {
        Op del;
        del.op = "delete";
        del.clips = {t->clips[rng() % t->clips.size()].id};
        del.ripple = rng() % 2;
        r = e.Apply(id, requestOf({del}));
      } else {
        r = e.Apply(id, requestOf({insertOp(Length(*t), 5 + rng() % 20, rng() % 100)}));
      }
      if (!r && !failing) _exit(4);
      if (!r) continue;
      if (r->status == Outcome::ok) report(out, id, *r);
    }
  };
  std::vector<std::thread> more;
  for (int i = 1; i < threads; ++i) more.emplace_back(edit, seed + static_cast<unsigned>(i));
  edit(seed);
  for (std::thread& t : more) t.join();
  _exit(0);
}

// Every file the engine keeps in the folder reads whole. State files are
// written once, so a file seen before with the same time is not read again.
void expectWholeFiles(const std::string& dir,
                      std::map<std::string, std::filesystem::file_time_type>& seen) {
  namespace fs = std::filesystem;
  for (const auto& f : fs::recursive_directory_iterator(dir)) {
    if (!f.is_regular_file()) continue;
    const std::string rel = fs::relative(f.path(), dir).string();
    const auto time = f.last_write_time();
    if (auto it = seen.find(rel); it != seen.end() && it->second == time) continue;
    seen[rel] = time;
    const std::string name = f.path().filename().string();
    const std::string text = slurp(f.path().string());
    EXPECT_EQ(name.find(".broken-"), std::string::npos) << rel << " was set aside";
    EXPECT_FALSE(name.ends_with(".tmp")) << rel << " is left from a cut-short write after open";
    if (rel.starts_with("log/")) {
      // A log whose only line was cut short is left empty.
      EXPECT_TRUE(text.empty() || text.ends_with("\n")) << rel;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        StepInfo s;
        EXPECT_TRUE(jsonform::fromJSON(line, s)) << rel << ": " << line;
      }
    } else if (name == "index.json") {
      diskHistory h;
      EXPECT_TRUE(jsonform::fromJSON(text, h)) << rel;
      // Open reads the states only when a step needs them, so each one the
      // index names is checked here.
      for (const auto* list : {&h.undo, &h.redo})
        for (const diskStep& s : *list)
          for (const std::string& state : {s.before, s.after})
            EXPECT_TRUE(fs::is_regular_file(f.path().parent_path() / state))
                << rel << " names " << state;
    } else if (rel.starts_with("proposals/")) {
      Proposal p;
      EXPECT_TRUE(jsonform::fromJSON(text, p)) << rel;
    } else if (rel.starts_with("snapshots/")) {
      snapFile s;
      EXPECT_TRUE(jsonform::fromJSON(text, s) && s.timeline) << rel;
    } else if (name.ends_with(".json")) {
      Timeline t;
      EXPECT_TRUE(jsonform::fromJSON(text, t)) << rel;
    }
  }
}

// Waits a while for the sweep of the history folders that follows an open
// to take the temporary files a kill left there.
void sweptSoon(const std::string& dir) {
  namespace fs = std::filesystem;
  auto strays = [&] {
    for (const auto& f : fs::recursive_directory_iterator(dir))
      if (f.path().filename().string().ends_with(".tmp")) return true;
    return false;
  };
  for (int i = 0; i < 1000 && strays(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Waits until this process runs no other thread. A detached thread of the
// last round's engine may still be ending, and a child forked while it held
// the allocator's lock would hang in its first allocation.
void onlyThread() {
  namespace fs = std::filesystem;
  for (int i = 0; i < 5000; ++i) {
    const auto tasks = std::distance(fs::directory_iterator("/proc/self/task"), {});
    if (tasks <= 1) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Kills an editing child at random moments, round after round in one
// folder, and checks the folder after each.
void killRounds(int rounds, bool stretches, int threads = 1, bool proposing = false) {
  TempDir d;
  std::mt19937 rng(std::random_device{}());
  std::map<std::string, Done> last;                   // the newest report per timeline
  std::map<std::string, std::set<int64_t>> reported;  // every committed revision
  std::map<std::string, std::filesystem::file_time_type> seen;
  int kills = 0;
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const unsigned seed = rng();
    onlyThread();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      editUntilKilled(d.path, fds[1], seed, stretches, threads, proposing);
    }
    ::close(fds[1]);
    // Most kills land among the edits, after the child has opened the
    // folder; the rest anywhere, opening included. Every fourth round waits
    // for a first commit too, so a slow machine still kills children that
    // have committed. A child that dies before it is ready ends the wait,
    // and how it ended is checked below.
    std::vector<Done> got;
    Done done;
    const auto take = [&] {
      if (::read(fds[0], &done, sizeof done) != static_cast<ssize_t>(sizeof done)) return false;
      got.push_back(done);
      return true;
    };
    if (round % 4 != 0) take();
    if (round % 4 == 1)
      while (take() && done.rev < 0) {
      }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    kills += ::kill(pid, SIGKILL) == 0;
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    while (take()) {
    }
    for (const Done& r : got) {
      if (r.rev < 0) continue;
      // Threads report in the order they are answered, not always that of
      // the revisions.
      if (auto it = last.find(r.id); it != last.end() && it->second.rev > r.rev) continue;
      last[r.id] = r;
      reported[r.id].insert(r.rev);
    }
    ::close(fds[0]);

    SCOPED_TRACE("round " + std::to_string(round));
    // The proposals' files as the child left them: the open lays each
    // again, so only what is read before it tells what the files held.
    std::map<std::string, Proposal> filed;
    std::error_code none;  // a child killed before its first proposal made no folder
    if (proposing)
      for (const auto& f : std::filesystem::directory_iterator(d / "proposals", none)) {
        if (f.path().extension() != ".json") continue;
        Proposal p;
        if (jsonform::fromJSON(slurp(f.path().string()), p)) filed[p.id] = std::move(p);
      }
    auto e = openIn(d.path);
    ASSERT_TRUE(e);
    sweptSoon(d.path);
    expectWholeFiles(d.path, seen);
    EXPECT_THAT(e->Problems(), IsEmpty());
    for (const auto& [id, want] : last) {
      auto got = e->Get(id);
      ASSERT_TRUE(got) << id;
      // Past the last report stand steps that landed unreported, and a
      // step cut short after its timeline file, which opens as a change
      // outside the history.
      EXPECT_GE(got->rev, want.rev) << id;
      if (got->rev == want.rev) {
        EXPECT_EQ(static_cast<int64_t>(got->timeline->clips.size()), want.clips) << id;
      }
      EXPECT_EQ(e->History(id, 0)->revision, got->rev);
    }
    // A proposal whose file is from before the last steps is laid again
    // over the timeline as it opened, as a fresh laying of it lays it.
    for (const Proposal& p : e->Proposals("", false)) {
      EXPECT_EQ(p.revision, e->Get(p.timeline)->rev) << p.id;
      // A file written over the revision that opened, its ids counted from
      // where the laying counts them, holds what laying gives.
      if (auto f = filed.find(p.id);
          f != filed.end() && f->second.revision == p.revision && f->second.mint == p.mint) {
        EXPECT_EQ(f->second.status, p.status) << p.id;
        EXPECT_EQ(f->second.after ? jsonform::toJSON(*f->second.after) : "",
                  p.after ? jsonform::toJSON(*p.after) : "")
            << p.id;
        EXPECT_EQ(f->second.checks ? jsonform::toJSON(*f->second.checks) : "",
                  p.checks ? jsonform::toJSON(*p.checks) : "")
            << p.id;
      }
      auto fresh = e->Fork(p.id, "afresh", "", "", false, "");
      ASSERT_TRUE(fresh) << p.id;
      EXPECT_EQ(fresh->status, p.status) << p.id;
      if (p.after && fresh->after) {
        EXPECT_EQ(jsonform::toJSON(*p.after), jsonform::toJSON(*fresh->after)) << p.id;
        EXPECT_EQ(jsonform::toJSON(*p.checks), jsonform::toJSON(*fresh->checks)) << p.id;
      }
      ASSERT_TRUE(e->Discard(fresh->id, ""));
    }
  }
  EXPECT_GE(kills, rounds - 2);

  // The append-only step log holds a line for every committed revision,
  // and no revision was given twice.
  for (const auto& [id, revs] : reported) {
    std::set<int64_t> logged;
    std::istringstream lines(slurp(d / ("log/" + id + ".jsonl")));
    for (std::string line; std::getline(lines, line);) {
      StepInfo s;
      ASSERT_TRUE(jsonform::fromJSON(line, s));
      EXPECT_TRUE(logged.empty() || s.rev > *logged.rbegin()) << id << ": " << line;
      logged.insert(s.rev);
    }
    for (int64_t rev : revs) EXPECT_TRUE(logged.contains(rev)) << id << " revision " << rev;
  }
  size_t commits = 0;
  for (const auto& [id, revs] : reported) commits += revs.size();
  EXPECT_GT(commits, 0u) << "the children never got to commit";
  ::testing::Test::RecordProperty("commits", static_cast<int>(commits));
}

TEST(Crash, AKilledEditorLosesNoCommittedRevision) { killRounds(52, false); }

// Every answered revision is on disk although writes failed for stretches
// between them.
TEST(Crash, WritesFailingForAStretchLoseNoAnsweredRevision) { killRounds(24, true); }

// Edits landing together from four threads, their files synced as one
// group, lose no answered revision either.
TEST(Crash, EditorsCommittingAtOnceLoseNoAnsweredRevision) { killRounds(40, false, 4); }

// The files of the proposals every step writes again read back whole, each
// laid again on open.
TEST(Crash, AKilledEditorLeavesEveryProposalWhole) { killRounds(32, false, 1, true); }

}  // namespace
}  // namespace tulvo::engine
