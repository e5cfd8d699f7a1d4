// Undo, redo and going back, and the history as it survives on disk.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::SizeIs;
using ::testing::StartsWith;

std::vector<std::string> labelsOf(const std::vector<StepInfo>& steps) {
  std::vector<std::string> out;
  for (const StepInfo& s : steps) out.push_back(s.label);
  return out;
}

// Counts newline characters, so a last line without its newline isn't counted: 5 here means five
// finished lines.
size_t linesOf(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The state files opened in a folder, as the kernel saw the opens.
class StateOpens {
 public:
  // The watch covers opens made after this point and in this folder itself, not in folders below
  // it. The descriptor is non-blocking so that take() can run the queue dry and return, where a
  // blocking read would hang once no events were left.
  explicit StateOpens(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // When inotify_init1 fails, the second call is skipped, so errno still belongs to the call
    // that failed.
    if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_OPEN) < 0)
      ADD_FAILURE() << "inotify: " << std::strerror(errno);
  }
  ~StateOpens() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The destructor closes the descriptor, so a copy would close it twice.
  StateOpens(const StateOpens&) = delete;
  StateOpens& operator=(const StateOpens&) = delete;

  // Those opened since the last call, in order.
  std::vector<std::string> take() {
    // regex_match needs the whole name to fit, so index.json and the history's dot-named temporary
    // files don't count as state files.
    static const std::regex state(R"(s\d+\.json)");
    std::vector<std::string> out;
    // The records are read in place through an inotify_event pointer, so the buffer needs that
    // type's alignment, which a plain char array doesn't promise.
    alignas(inotify_event) char buf[65536];
    // A read hands over as many whole events as fit. The loop ends when it returns -1, which on a
    // drained non-blocking descriptor means there is nothing more for now.
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        // The length is 0 when the event concerns the watched folder itself. Otherwise the name is
        // padded with null bytes, and building the string from a char pointer stops at the first
        // of them.
        const std::string name = ev->len > 0 ? ev->name : "";
        if (std::regex_match(name, state)) out.push_back(name);
        // Records vary in size: the fixed header plus the padded name. Stepping by the header
        // alone would land inside a name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    return out;
  }

 private:
  int fd_;
};

// The revision never runs backwards, since undo, redo and going back each make a new one: Cut is
// 1, its undo 2, its redo 3, a second undo 4, Mark 5, its undo 6, and going back to 5 makes 7. The
// expected numbers below all come from this walk.
TEST(History, UndoRedoAndTheLog) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  // Subscribed after the timeline is made, so the queue holds what undo, redo and the edits send
  // and can be compared in full further down.
  auto sub = e->Subscribe();
  EXPECT_EQ(e->Undo("tl1", "")->error, "nothing to undo");
  EXPECT_EQ(e->Redo("tl1", "")->error, "nothing to redo");
  EXPECT_FALSE(sub.queue->TryNext()) << "a refused undo sends nothing";

  applyOK(*e, "tl1", requestOf({insertOp(0, 50)}, 0, "Cut"));
  Result u = *e->Undo("tl1", "agent:tidy");
  EXPECT_EQ(u.status, Outcome::ok);
  // A result's revision is the one the step started from and new_revision the one it made.
  EXPECT_EQ(u.revision, 1);
  EXPECT_EQ(u.new_revision, 2);
  EXPECT_THAT(u.timeline->clips, IsEmpty());
  // Effects are told from the timeline's side: undoing the insert that made c1 reports c1 as
  // removed.
  EXPECT_THAT(u.effects->removed, ElementsAre("c1"));
  auto h = *e->History("tl1", 0);
  EXPECT_THAT(h.back, ElementsAre(1)) << "the undone step's after, not the current revision";
  EXPECT_EQ(h.redo, "Cut");
  Result r = *e->Redo("tl1", "");
  EXPECT_EQ(r.new_revision, 3);
  EXPECT_EQ(r.timeline->clips.size(), 1u);

  // The second argument leaves out steps up to that revision: with 1, Cut is gone from the list
  // and revisions 2 and 3 remain.
  h = *e->History("tl1", 1);
  EXPECT_EQ(h.revision, 3);
  EXPECT_THAT(labelsOf(h.steps), ElementsAre("Undo Cut", "Redo Cut"));
  // The flag marks a step that came from undo or redo, so a redo carries it too.
  EXPECT_TRUE(h.steps[0].undo && h.steps[1].undo);
  EXPECT_EQ(h.steps[0].by, "agent:tidy");
  // An empty name for who asked is recorded as "you", as with the Redo call above.
  EXPECT_EQ(h.steps[1].by, "you");
  EXPECT_EQ(h.undo, "Cut");
  EXPECT_EQ(h.redo, "");

  std::vector<std::string> events;
  while (auto ev = sub.queue->TryNext())
    events.push_back(ev->label + "@" + std::to_string(ev->rev));
  EXPECT_THAT(events, ElementsAre("Cut@1", "Undo Cut@2", "Redo Cut@3"));

  // A new edit after an undo empties the redo list.
  ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
  // The base of 0 is accepted though the timeline stands at revision 4, so 0 asks for no staleness
  // check. A base of 3 at revision 5 is answered stale in a later test.
  applyOK(*e, "tl1", requestOf({insertOp(0, 10)}, 0, "Mark"));
  EXPECT_EQ(e->History("tl1", 0)->redo, "");
  EXPECT_EQ(e->Redo("tl1", "")->error, "nothing to redo");

  // Going back keeps the current name and empties the redo list.
  ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
  // The rename makes no revision: the timeline is at 6 before it, and going back below still
  // starts from 6.
  ASSERT_TRUE(e->Rename("tl1", "Renamed"));
  EXPECT_EQ(e->BackTo("tl1", e->Get("tl1")->rev, "")->error, "the timeline is already there");
  // Revision 1 was the state after Cut. Cut had been undone when Mark was applied, and Mark
  // emptied the redo list, so nothing holds that state any more.
  EXPECT_EQ(e->BackTo("tl1", 1, "")->error, "revision 1 is no longer kept");
  // Revision 5 is the state after Mark, which has just been undone and sits on the redo list.
  // Going back can therefore reach forward to an undone step as well as to older ones.
  Result b = *e->BackTo("tl1", 5, "");
  EXPECT_EQ(b.status, Outcome::ok);
  EXPECT_EQ(b.revision, 6);
  EXPECT_EQ(b.new_revision, 7);
  // The state kept for revision 5 dates from before the rename, so putting it back as it was would
  // bring back "Main".
  EXPECT_EQ(b.timeline->name, "Renamed");
  EXPECT_EQ(b.timeline->clips.size(), 1u);
  h = *e->History("tl1", 0);
  EXPECT_EQ(h.steps.back().label, "Go back to \u201cMark\u201d");
  EXPECT_EQ(h.redo, "");
  // Going back is a step like an edit, so it can itself be undone.
  EXPECT_EQ(h.undo, "Go back to \u201cMark\u201d");

  // The step log: commits, undo and redo (undo set) and going back (not).
  const std::string log = withoutTimes(slurp(d / "log/tl1.jsonl"));
  // One line for each of the seven revisions. The refused calls and the rename leave none.
  EXPECT_EQ(linesOf(log), 7u);
  EXPECT_THAT(
      log,
      HasSubstr(R"({"rev":2,"label":"Undo Cut","by":"agent:tidy","time":"<time>","undo":true})"));
  // The closing brace is part of the text looked for, so this also shows that the line ends after
  // the time, with no undo field.
  EXPECT_THAT(log,
              HasSubstr(R"({"rev":7,"label":"Go back to “Mark”","by":"you","time":"<time>"})"));
  ASSERT_TRUE(e->SaveAll());
  EXPECT_EQ(linesOf(slurp(d / "log/tl1.jsonl")), 7u) << "saving all writes no line";
}

// A step's log entry shares its commands' bytes with its undo entry; it
// is still its StepInfo record written whole, agent, commands and all,
// in the index and in the step log alike.
TEST(History, ALogEntryIsTheStepsRecordWrittenWhole) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  // The label holds characters that JSON writers may or may not escape, so the byte comparison
  // below would notice the entry being written by two different rules.
  Request req = requestOf({insertOp(0, 50), insertOp(10, 5, 3)}, 0, "Two <cuts> & \u201cmore\u201d");
  req.by = "agent:tidy";
  req.agent = "Tidy";
  applyOK(*e, "tl1", req);
  applyOK(*e, "tl1", requestOf({insertOp(0, 7)}));
  ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);

  const std::string bytes = slurp(d / "history/tl1/index.json");
  diskHistory h;
  ASSERT_TRUE(jsonform::fromJSON(bytes, h));
  // Reading the index and encoding it again must give the same bytes, which checks key order,
  // spacing and left-out fields, not just the values.
  EXPECT_EQ(jsonform::toJSON(h), bytes);
  ASSERT_THAT(h.log, SizeIs(3));
  EXPECT_EQ(h.log[0].agent, "Tidy");
  EXPECT_THAT(h.log[0].ops, SizeIs(2));
  EXPECT_EQ(h.log[0].ops[1].in, 3);
  EXPECT_FALSE(h.log[0].undo);
  EXPECT_TRUE(h.log[2].undo);
  EXPECT_THAT(h.log[2].ops, IsEmpty());
  std::string lines;
  // The step log is the index's log entries, one record to a line, each line ended by a newline.
  for (const StepInfo& s : h.log) lines += jsonform::toJSON(s) + "\n";
  EXPECT_EQ(slurp(d / "log/tl1.jsonl"), lines);
}

// The index is put together from entries kept with their steps; after
// every kind of step and both limits it is still the whole record encoded
// afresh, and it names exactly the state files the folder holds.
TEST(History, TheIndexPutTogetherFromKeptEntriesIsTheWholeIndexEncoded) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  applyOK(*e, "tl1", requestOf({insertOp(0, 50)}, 0, "Cut"));
  auto check = [&](int i) {
    SCOPED_TRACE(i);
    const std::string bytes = slurp(d / "history/tl1/index.json");
    diskHistory h;
    ASSERT_TRUE(jsonform::fromJSON(bytes, h));
    EXPECT_EQ(jsonform::toJSON(h), bytes);
    EXPECT_EQ(h.rev, e->Get("tl1")->rev);
    std::vector<std::string> named, held;
    // Steps that follow each other share a state file, one's after being the next one's before, so
    // most names turn up twice and are reduced to one below.
    for (const auto* list : {&h.undo, &h.redo})
      for (const diskStep& s : *list) named.insert(named.end(), {s.before, s.after});
    // unique() drops only neighbouring duplicates, so the names must be sorted first. Both lists
    // are sorted as text, which puts s10 before s2. That does no harm, as they are only compared
    // with each other.
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    // Temporary names hold the files kept to be written over.
    for (const auto& f : std::filesystem::directory_iterator(d / "history/tl1"))
      if (const std::string n = f.path().filename(); n != "index.json" && !n.starts_with("."))
        held.push_back(n);
    std::sort(held.begin(), held.end());
    EXPECT_EQ(named, held);
    std::vector<int64_t> logged;
    for (const StepInfo& s : h.log) logged.push_back(s.rev);
    std::vector<int64_t> listed;
    const History now = *e->History("tl1", 0);
    for (const StepInfo& s : now.steps) listed.push_back(s.rev);
    EXPECT_EQ(logged, listed);
  };
  // The order of the branches decides the mix. Multiples of 7 undo; 15, 29, 43 and so on come
  // right after an undo and redo it, while 8 or 22 is an edit that drops the redo list. Going back
  // falls on 97, 194, 291, 388 and 485. The delete and restore fall on 131, 262 and 524, because
  // 393 is 14 * 28 + 1 and is taken by the redo branch.
  for (int i = 1; i <= 562; ++i) {
    if (i % 7 == 0) {
      ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
    } else if (i % 14 == 1 && i > 1) {
      ASSERT_EQ(e->Redo("tl1", "")->status, Outcome::ok);
    } else if (i % 97 == 0) {
      const auto back = e->History("tl1", 0)->back;
      ASSERT_FALSE(back.empty());
      ASSERT_EQ(e->BackTo("tl1", back[back.size() / 2], "")->status, Outcome::ok);
    } else if (i % 131 == 0) {
      Op del;
      del.op = "delete";
      // Needs a timeline with at least one clip, and the restore below at least one snapshot,
      // since back() and front() of an empty vector are undefined.
      del.clips = {e->Get("tl1")->timeline->clips.back().id};
      applyOK(*e, "tl1", requestOf({del}, 0, "Take it out"));
      ASSERT_EQ(e->Restore("tl1", e->Snapshots("tl1")->front().rev, "")->status, Outcome::ok);
    } else {
      applyOK(*e, "tl1", requestOf({insertOp(10 * (i % 40), 5)}, 0, "Mark"));
    }
    // The number passed to check only labels a failure. Each check reads and encodes the whole
    // index, so it runs at every fortieth step.
    if (i % 40 == 0) check(i);
  }
  check(562);
  auto sizes = [&] {
    diskHistory h;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
    // return a pair.
    EXPECT_TRUE(jsonform::fromJSON(slurp(d / "history/tl1/index.json"), h));
    return std::pair{h.undo.size() + h.redo.size(), h.log.size()};
  };
  // The limits differ: 200 steps counted over undo and redo together, and 500 log entries.
  EXPECT_EQ(sizes(), std::pair(size_t{200}, size_t{500}));
  // Undo and redo add to the log as edits do, within the same bound.
  for (int i = 0; i < 3; ++i) {
    // An undo moves a step from one list to the other, so the sum stays at 200, while the six
    // steps added here push the oldest entries out of the log.
    ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
    ASSERT_EQ(e->Redo("tl1", "")->status, Outcome::ok);
  }
  EXPECT_EQ(sizes(), std::pair(size_t{200}, size_t{500}));
  EXPECT_THAT(e->History("tl1", 0)->steps, SizeIs(500));
  check(568);
}

// Each block destroys its engine before the next one opens the folder, so what is checked can only
// have come from disk. The clips run 4, then 3 after the undo at revision 5, 4 after the redo at
// 6, and 3 and 2 after the undos at 7 and 8.
TEST(History, SurvivesClosingAndOpening) {
  TempDir d;
  std::vector<StepInfo> listed;
  {
    auto e = openIn(d.path);
    ASSERT_TRUE(e->NewTimeline("Main", ""));
    for (int i = 1; i <= 4; ++i) applyOK(*e, "tl1", requestOf({insertOp(10 * i, 10)}, 0, "Mark"));
    ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
    listed = e->History("tl1", 0)->steps;
  }
  {
    auto e = openIn(d.path);
    EXPECT_THAT(e->Problems(), IsEmpty());
    EXPECT_EQ(e->Get("tl1")->rev, 5);
    auto h = *e->History("tl1", 0);
    EXPECT_EQ(h.steps, listed) << "each step with its commands, as listed before";
    // The timeline stands at revision 5, an undo. Revision 4 is reachable because the undone step
    // is still on the redo list.
    EXPECT_THAT(h.back, ElementsAre(1, 2, 3, 4));
    Result r = *e->Redo("tl1", "");
    EXPECT_EQ(r.new_revision, 6);
    EXPECT_EQ(r.timeline->clips.size(), 4u);
    ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
    ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
  }
  auto e = openIn(d.path);
  EXPECT_EQ(e->Get("tl1")->rev, 8);
  EXPECT_EQ(e->Get("tl1")->timeline->clips.size(), 2u);
  // Revision 4 lies two undone steps ahead, so this goes through the redo list as read back from
  // disk.
  Result b = *e->BackTo("tl1", 4, "");
  EXPECT_EQ(b.status, Outcome::ok) << b.error;
  EXPECT_EQ(b.timeline->clips.size(), 4u);
  EXPECT_THAT(e->Problems(), IsEmpty());
}

// Writes a folder whose timeline tl1 went through five steps, a clip each.
void fiveSteps(const TempDir& d) {
  // The engine is closed when the function returns, so callers can damage the files and then open
  // them. It leaves revision 5 and the states s1 to s6, where s1 is the empty timeline from before
  // the first step.
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  for (int i = 1; i <= 5; ++i) applyOK(*e, "tl1", requestOf({insertOp(10 * i, 10)}, 0, "Mark"));
}

TEST(History, AStepLogCutShortInItsLastLineIsMendedAtOpen) {
  TempDir d;
  fiveSteps(d);
  const std::string whole = slurp(d / "log/tl1.jsonl");
  ASSERT_EQ(linesOf(whole), 5u);
  // A kill in the middle of the sixth line's write.
  std::ofstream(d / "log/tl1.jsonl", std::ios::app) << R"({"rev":7,"label":"Ma)";
  {
    auto e = openIn(d.path);
    // Opening alone removes the torn piece. Were it left, the next entry would be written onto its
    // end and both would be unreadable as one line.
    EXPECT_EQ(slurp(d / "log/tl1.jsonl"), whole);
    applyOK(*e, "tl1", requestOf({insertOp(60, 10)}, 0, "Mark"));
  }
  const std::string after = slurp(d / "log/tl1.jsonl");
  EXPECT_EQ(linesOf(after), 6u);
  EXPECT_TRUE(after.starts_with(whole)) << "the next line starts a line of its own";

  // A log whose only line was cut short is left empty.
  std::ofstream(d / "log/tl1.jsonl", std::ios::trunc) << R"({"rev":1,)";
  // The engine returned here is destroyed at the end of the statement, so the check below sees
  // what the opening left.
  openIn(d.path);
  EXPECT_EQ(slurp(d / "log/tl1.jsonl"), "");
}

TEST(History, ALostMiddleStateFileCutsUndoBackToTheStepAfterItWhenAStepNeedsIt) {
  struct Damage {
    const char* name;
    const char* bytes;  // nullptr removes the file
    const char* why;
  };
  // Steps name s1..s6 in turn: step 3 runs from s3 to s4, and going back to
  // revision 2 puts back s3 as well.
  struct Reach {
    const char* name;
    std::function<Result(Engine&)> refused;
    int64_t rev;                // the revision the refusal leaves
    std::vector<int64_t> back;  // what going back reaches after the loss
  };
  const std::vector<Reach> reaches = {
      {"undo",
       [](Engine& e) {
         // Undoing step 5 puts back s5 and undoing step 4 puts back s4, so both succeed without
         // the lost file. The third undo is the first to need s3. By then the revision is 7, and
         // steps 4 and 5 on the redo list keep their after states, hence 4 and 5 as what can still
         // be reached.
         EXPECT_EQ(e.Undo("tl1", "")->status, Outcome::ok);
         EXPECT_EQ(e.Undo("tl1", "")->status, Outcome::ok);
         EXPECT_EQ(e.Get("tl1")->timeline->clips.size(), 3u);
         return *e.Undo("tl1", "");
       },
       7,
       {4, 5}},
      {"back to", [](Engine& e) { return *e.BackTo("tl1", 2, ""); }, 5, {4}},
  };
  for (const Damage& c :
       {Damage{"missing", nullptr, "No such file or directory"}, Damage{"empty", "", "it is empty"},
        Damage{"broken", "{\"id\":", "parse error"}})
    for (const Reach& how : reaches) {
      SCOPED_TRACE(std::string(c.name) + ", " + how.name);
      TempDir d;
      fiveSteps(d);
      // The pointer is tested, not the text: an empty string writes an empty file, while a null
      // pointer removes the file.
      if (c.bytes)
        spit(d / "history/tl1/s3.json", c.bytes);
      else
        std::filesystem::remove(d / "history/tl1/s3.json");
      auto e = openIn(d.path);
      EXPECT_EQ(e->Get("tl1")->rev, 5);
      EXPECT_THAT(e->Problems(), IsEmpty()) << "the state file is not read at open";
      EXPECT_THAT(e->History("tl1", 0)->back, ElementsAre(1, 2, 3, 4));

      const Result r = how.refused(*e);
      // Undo passes through the steps one by one, so losing the state before step 3 takes steps 1
      // and 2 with it, which makes 3. The reason is matched by its beginning alone because a parse
      // error goes on with details.
      const auto lost =
          AllOf(StartsWith(std::string("history/tl1/s3.json can't be read (") + c.why),
                EndsWith("), so 3 of the undo steps of \u201cMain\u201d are lost"));
      EXPECT_EQ(r.status, Outcome::error);
      EXPECT_THAT(r.error, lost);
      EXPECT_EQ(r.revision, how.rev);
      EXPECT_EQ(e->Get("tl1")->rev, how.rev) << "the refused step changed nothing";
      EXPECT_THAT(e->Problems(), ElementsAre(lost));
      EXPECT_EQ(e->History("tl1", 0)->back, how.back);
      // The file for this revision, s2, is still whole, but step 1 was dropped with the others, so
      // the revision can't be named any more.
      EXPECT_EQ(e->BackTo("tl1", 1, "")->error, "revision 1 is no longer kept");
      EXPECT_THAT(e->Problems(), SizeIs(1)) << "the loss is said once";
    }
}

TEST(History, AReopenReadsOnlyTheNewestStateAndUndoReadsEachWhenItNeedsIt) {
  TempDir d;
  {
    auto e = openIn(d.path);
    ASSERT_TRUE(e->NewTimeline("Main", ""));
    for (int i = 1; i <= 200; ++i) applyOK(*e, "tl1", requestOf({insertOp(10 * i, 10)}, 0, "Mark"));
  }
  // Step k runs from s<k> to s<k+1>; s201 is the timeline as it stands.
  std::vector<std::string> saved(202);
  // Read before the watch is set up, or these opens would be counted as the engine's.
  for (int k = 1; k <= 201; ++k) saved[k] = slurp(d / fmt::format("history/tl1/s{}.json", k));

  StateOpens opens(d / "history/tl1");
  auto e = openIn(d.path);
  EXPECT_THAT(opens.take(), ElementsAre("s201.json"))
      << "the newest state alone, to see changes saved outside the history";
  EXPECT_THAT(e->Problems(), IsEmpty());
  // Revisions 1 to 199: the newest, 200, is where the timeline stands and so isn't offered.
  EXPECT_THAT(e->History("tl1", 0)->back, SizeIs(199));
  EXPECT_THAT(opens.take(), IsEmpty()) << "the history as read names the states it holds";

  for (int k = 200; k >= 1; --k) {
    SCOPED_TRACE(k);
    Result u = *e->Undo("tl1", "");
    ASSERT_EQ(u.status, Outcome::ok) << u.error;
    // take() empties the queue in each round, so an extra or early read is pinned to the undo that
    // made it.
    EXPECT_THAT(opens.take(), ElementsAre(fmt::format("s{}.json", k)));
    Timeline want;
    ASSERT_TRUE(jsonform::fromJSON(saved[k], want));
    Timeline got = *u.timeline;
    got.updated = want.updated;  // undo stamps its own change time
    EXPECT_EQ(jsonform::toJSON(got), jsonform::toJSON(want));
  }
  EXPECT_EQ(e->Undo("tl1", "")->error, "nothing to undo");
  // Step 1 ends at s2, which was read when step 2 was undone, so redoing it needs no file.
  ASSERT_EQ(e->Redo("tl1", "")->status, Outcome::ok);
  EXPECT_THAT(opens.take(), IsEmpty()) << "neighbouring steps share the state they meet at";
}

// A reopen builds the steps at the first call that needs them; whichever
// call that is, the history is whole, in memory and on disk.
TEST(History, WhicheverCallComesFirstAfterAReopenTheHistoryIsWhole) {
  struct Use {
    const char* name;
    std::function<void(Engine&)> run;
    size_t undo;  // the undo entries it leaves
  };
  const std::vector<Use> uses = {
      {"an edit", [](Engine& e) { applyOK(e, "tl1", requestOf({insertOp(60, 10)}, 0, "Mark")); },
       6},
      {"a stale edit",
       [](Engine& e) {
         // The base is 3 while the timeline is at 5, so the edit is refused and the answer lists
         // the two steps made since, 4 and 5. Nothing is applied, and the five undo entries stay.
         Result r = *e.Apply("tl1", requestOf({insertOp(60, 10)}, 3, "Mark"));
         EXPECT_EQ(r.status, Outcome::stale);
         EXPECT_THAT(labelsOf(r.since), ElementsAre("Mark", "Mark"));
       },
       5},
      {"undo", [](Engine& e) { EXPECT_EQ(e.Undo("tl1", "")->timeline->clips.size(), 4u); }, 4},
      {"redo", [](Engine& e) { EXPECT_EQ(e.Redo("tl1", "")->error, "nothing to redo"); }, 5},
      {"the history",
       [](Engine& e) { EXPECT_THAT(e.History("tl1", 0)->back, ElementsAre(1, 2, 3, 4)); }, 5},
      {"going back",
       [](Engine& e) { EXPECT_EQ(e.BackTo("tl1", 2, "")->timeline->clips.size(), 2u); }, 6},
      {"a rename", [](Engine& e) { ASSERT_TRUE(e.Rename("tl1", "Other")); }, 5},
      {"a delete and its undo",
       [](Engine& e) {
         ASSERT_TRUE(e.Delete("tl1"));
         ASSERT_TRUE(e.Undelete("tl1"));
       },
       5},
      {"saving all", [](Engine& e) { ASSERT_TRUE(e.SaveAll()); }, 5},
  };
  for (const Use& u : uses) {
    SCOPED_TRACE(u.name);
    TempDir d;
    fiveSteps(d);
    {
      // The call under test comes first on the reopened engine, with no other in front of it that
      // might have the steps built already. The engine is closed before the index is read.
      auto e = openIn(d.path);
      u.run(*e);
      EXPECT_THAT(e->Problems(), IsEmpty());
    }
    diskHistory h;
    ASSERT_TRUE(jsonform::fromJSON(slurp(d / "history/tl1/index.json"), h));
    EXPECT_EQ(h.undo.size(), u.undo);
    auto e = openIn(d.path);
    // Undoing all the way on yet another engine shows that the entries are not just counted
    // rightly but still lead to readable states.
    for (size_t k = 0; k < u.undo; ++k) ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok) << k;
    EXPECT_EQ(e->Undo("tl1", "")->error, "nothing to undo");
    EXPECT_THAT(e->Get("tl1")->timeline->clips, IsEmpty()) << "back to before the first step";
  }
}

// Damage the open passes over, inside the entries, is found when the steps
// are built: said among the problems then, in the words the open uses.
TEST(History, DamageInsideTheEntriesIsFoundAtOpen) {
  // In the first two cases the index can't be read as a record and the whole undo history is given
  // up. In the third it reads well but one step names a file outside its folder, so just the steps
  // up to that one are lost.
  struct Case {
    const char* name;
    std::function<std::string(std::string)> damage;
    // The pattern has to match the whole message, and the parser's own words are left open with .+
    // between the escaped brackets.
    std::string problem;  // as a pattern, with the times left out
    std::vector<int64_t> back;
  };
  const std::vector<Case> cases = {
      {"an entry that is no JSON",
       [](std::string index) {
         // The 14 is the length of the text searched for, so the quotes around the value go and
         // the length of the rest is kept.
         const size_t at = index.find(R"("label":"Mark")");
         return index.replace(at, 14, R"("label":Mark)");
       },
       "The undo history of tl1 can't be read \\(.+\\): it starts afresh, and the old one is in "
       "history/tl1/index.json.broken-<stamp>",
       {}},
      {"an older entry's field of the wrong kind",
       [](std::string index) {
         const size_t at = index.find(R"("by":"you")");
         return index.replace(at, 10, R"("by":5)");
       },
       "The undo history of tl1 can't be read \\(.+by.+\\): it starts afresh, and the old one is "
       "in history/tl1/index.json.broken-<stamp>",
       {}},
      {"a step naming no state file",
       [](std::string index) {
         // Step 3 is the one that starts from s3. Steps 1 to 3 go, and revision 4 remains as the
         // one state to go back to, since 5 is the current one.
         const std::string third = R"("before":"s3.json")";
         return index.replace(index.find(third), third.size(), R"("before":"../s3.json")");
       },
       "history/tl1/index.json names no state file for revision 3, so 3 of the undo steps of "
       "\u201cMain\u201d are lost",
       {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    fiveSteps(d);
    const std::filesystem::path index = d / "history/tl1/index.json";
    spit(index, c.damage(slurp(index)));
    auto e = openIn(d.path);
    ASSERT_THAT(e->Problems(), SizeIs(1)) << "said at open";
    EXPECT_THAT(withoutTimes(e->Problems()[0]), MatchesRegex(c.problem));
    // This holds even when the entries are given up. An index that is no JSON from its first bytes
    // on, in a later test, starts again from 0 instead.
    EXPECT_EQ(e->Get("tl1")->rev, 5) << "the revision goes on from where the open found it";
    EXPECT_EQ(e->Get("tl1")->timeline->clips.size(), 5u) << "the timeline opens whole";
    EXPECT_EQ(e->History("tl1", 0)->back, c.back);
    EXPECT_THAT(e->Problems(), SizeIs(1)) << "and said once";
    applyOK(*e, "tl1", requestOf({insertOp(60, 10)}, 0, "Again"));
    // Closes the old engine first. Assigning directly would open the new one on the folder while
    // the old one still held it.
    e.reset();
    e = openIn(d.path);
    EXPECT_EQ(e->Get("tl1")->rev, 6);
    EXPECT_EQ(e->Get("tl1")->timeline->clips.size(), 6u);
    EXPECT_THAT(e->Problems(), IsEmpty());
  }
}

// Every occurrence of from in the text, replaced.
std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a replacement that contains the searched text,
  // as the one adding "agent":null does, is not replaced again without end. The searched text must
  // not be empty, as it would then be found forever.
  size_t n = 0;
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size(), ++n)
    text.replace(at, from.size(), to);
  // Fails the test when nothing was replaced, as it would otherwise go on with an undamaged file.
  EXPECT_GT(n, 0u) << "no " << from;
  return text;
}

// The commands in the index are read when the history is listed, not at
// open: a step whose commands are damaged there is listed without them,
// and undo, which puts back its states, does not need them.
TEST(History, ADamagedCommandIsFoundWhenItsStepIsListed) {
  TempDir d;
  fiveSteps(d);
  const std::filesystem::path index = d / "history/tl1/index.json";
  // Step 3 inserts at 10 * 3 = 30, so this hits revision 3 alone. Its commands stand in both its
  // undo entry and its log entry, which is why all occurrences are changed.
  spit(index, replacedAll(slurp(index), R"("at":30,)", R"("at":"thirty",)"));

  auto e = openIn(d.path);
  EXPECT_THAT(e->Problems(), IsEmpty());
  const History h = *e->History("tl1", 0);
  ASSERT_THAT(h.steps, SizeIs(5));
  EXPECT_THAT(h.steps[2].ops, IsEmpty());
  EXPECT_FALSE(h.steps[2].undo) << "it is an edit still";
  EXPECT_THAT(h.steps[3].ops, SizeIs(1));
  EXPECT_THAT(e->Problems(),
              ElementsAre(MatchesRegex("The commands of revision 3 in history/tl1/index.json "
                                       "can't be read \\(.+\\): the step is listed without them")));
  (void)e->History("tl1", 0);
  EXPECT_THAT(e->Problems(), SizeIs(1)) << "it is said once";
  // The test comes before the decrement, so the body sees 4, 3, 2, 1 and 0, the clips left after
  // each undo, and the loop ends before the unsigned count could be used wrapped.
  for (size_t left = 5; left-- > 0;) {
    Result u = *e->Undo("tl1", "");
    ASSERT_EQ(u.status, Outcome::ok) << u.error;
    EXPECT_EQ(u.timeline->clips.size(), left);
  }
}

// An index the open reads with the record reader (a null field here) is
// written afresh by the next step as the record encodes it.
TEST(History, AnIndexReadWithTheRecordReaderIsWrittenBackAsTheRecord) {
  TempDir d;
  fiveSteps(d);
  const std::filesystem::path index = d / "history/tl1/index.json";
  spit(index, replacedAll(slurp(index), R"("by":"you",)", R"("by":"you","agent":null,)"));
  auto e = openIn(d.path);
  EXPECT_THAT(e->Problems(), IsEmpty());
  applyOK(*e, "tl1", requestOf({insertOp(60, 10)}, 0, "Mark"));
  const std::string bytes = slurp(index);
  diskHistory h;
  ASSERT_TRUE(jsonform::fromJSON(bytes, h));
  // The added null would not survive encoding, as an empty agent is left out. Had the old entries
  // been copied back as they were read, the bytes would differ here.
  EXPECT_EQ(jsonform::toJSON(h), bytes);
  EXPECT_THAT(h.undo, SizeIs(6));
  EXPECT_EQ(h.undo[0].ops, std::vector<Op>{insertOp(10, 10)});
}

TEST(History, ATimelineDeletedAfterAReopenComesBackWithItsWholeUndo) {
  TempDir d;
  fiveSteps(d);
  auto e = openIn(d.path);
  // Deleting is the first call after the open, so the steps must be carried through the delete and
  // the undelete without any earlier call having used them.
  ASSERT_TRUE(e->Delete("tl1"));
  ASSERT_TRUE(e->Undelete("tl1"));
  for (size_t left = 5; left-- > 0;) {
    Result u = *e->Undo("tl1", "");
    ASSERT_EQ(u.status, Outcome::ok) << u.error;
    EXPECT_EQ(u.timeline->clips.size(), left);
  }
  EXPECT_THAT(e->Problems(), IsEmpty());
}

TEST(History, AStateFileNamedOutsideTheHistoryIsNeitherReadNorRemoved) {
  TempDir d;
  fiveSteps(d);
  {
    auto e = openIn(d.path);
    // Undoing all five puts every step on the redo list, with step 1 the next to redo.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
  }
  // The step to redo next is said to start from a file two folders up.
  const std::string outside = slurp(d / "history/tl1/s1.json");
  // The file outside is a valid state, so a refusal can't be due to its content, only to its name.
  spit(d / "outside.json", outside);
  std::string index = slurp(d / "history/tl1/index.json");
  const std::string first = R"("before":"s1.json")";
  ASSERT_NE(index.find(first), std::string::npos);
  index.replace(index.find(first), first.size(), R"("before":"../../outside.json")");
  spit(d / "history/tl1/index.json", index);

  auto e = openIn(d.path);
  // Redo has to pass through step 1 before the others, so a step 1 that can't be used takes all
  // five with it.
  EXPECT_THAT(e->Problems(),
              ElementsAre("history/tl1/index.json names no state file for revision 1, so 5 of "
                          "the undo steps of \u201cMain\u201d are lost"));
  EXPECT_EQ(e->History("tl1", 0)->redo, "");
  // An edit makes the history write its index and clear away state files it no longer names, which
  // is when a wrongly accepted name could cost the outside file.
  applyOK(*e, "tl1", requestOf({insertOp(10, 10)}, 0, "Mark"));
  EXPECT_EQ(slurp(d / "outside.json"), outside) << "the history's sweep stays in its folder";
}

TEST(History, ATimelineFileLostOrDamagedComesBackFromItsHistory) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> damage;
    bool setAside;  // the damaged file is moved out of the way first
  };
  const std::vector<Case> cases = {
      {"deleted", [](const TempDir& d) { std::filesystem::remove(d / "timelines/tl1.json"); },
       false},
      {"one byte flipped",
       [](const TempDir& d) {
         std::string text = slurp(d / "timelines/tl1.json");
         text[text.find('{')] = '[';
         spit(d / "timelines/tl1.json", text);
       },
       true},
      {"a field of the wrong type",
       [](const TempDir& d) {
         std::string text = slurp(d / "timelines/tl1.json");
         const size_t at = text.find("\"fps\": ");
         // The replaced text is 7 characters long and ends just before the number. The old number
         // becomes the value of x, so the file remains valid JSON and fails by the type of fps
         // alone.
         text.replace(at, 7, "\"fps\": \"24\", \"x\": ");
         spit(d / "timelines/tl1.json", text);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    fiveSteps(d);
    {
      auto e = openIn(d.path);
      // With one step undone, the state to recover is neither the newest edit nor an empty
      // timeline: revision 6 with four clips and one step to redo.
      ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
    }
    c.damage(d);
    auto e = openIn(d.path);
    auto live = e->Get("tl1");
    ASSERT_TRUE(live) << "the timeline is back";
    EXPECT_EQ(live->rev, 6);
    EXPECT_EQ(live->timeline->name, "Main");
    EXPECT_EQ(live->timeline->clips.size(), 4u);
    auto h = *e->History("tl1", 0);
    EXPECT_THAT(h.back, ElementsAre(1, 2, 3, 4, 5)) << "its undo and redo steps came with it";
    EXPECT_EQ(h.redo, "Mark");
    const std::string recovered =
        "timelines/tl1.json was made again from the history of \u201cMain\u201d, as it stood at "
        "revision 6";
    // A damaged file gives two problems in this order, the moving aside and then the recovery. A
    // missing one has nothing to move.
    if (c.setAside)
      EXPECT_THAT(e->Problems(), ElementsAre(HasSubstr(".broken-"), recovered));
    else
      EXPECT_THAT(e->Problems(), ElementsAre(recovered));
    EXPECT_TRUE(there(d / "timelines/tl1.json"));
    e.reset();
    auto again = openIn(d.path);
    EXPECT_EQ(again->Get("tl1")->rev, 6);
    EXPECT_THAT(again->Problems(), IsEmpty()) << "the file was written back";
  }
}

TEST(History, ADeletedTimelineStaysDeletedWhateverItsHistoryHolds) {
  TempDir d;
  fiveSteps(d);
  {
    auto e = openIn(d.path);
    ASSERT_TRUE(e->Delete("tl1"));
  }
  auto e = openIn(d.path);
  // Unlike a timeline file that went missing on its own, a timeline deleted through the engine is
  // not made again from its history, and its absence is no problem to report.
  EXPECT_FALSE(e->Get("tl1"));
  EXPECT_THAT(e->Problems(), IsEmpty());
}

TEST(History, AnUnreadableIndexStartsAfresh) {
  TempDir d;
  fiveSteps(d);
  spit(d / "history/tl1/index.json", "{not json");
  auto e = openIn(d.path);
  // With no revision to read from the index, counting starts at 0. The clips come from the
  // timeline's own file, which is whole.
  EXPECT_EQ(e->Get("tl1")->rev, 0);
  EXPECT_EQ(e->Get("tl1")->timeline->clips.size(), 5u);
  ASSERT_EQ(e->Problems().size(), 1u);
  EXPECT_THAT(withoutTimes(e->Problems()[0]),
              MatchesRegex("The undo history of tl1 can't be read \\(.+\\): it starts afresh, and "
                           "the old one is in history/tl1/index.json.broken-<stamp>"));
  applyOK(*e, "tl1", requestOf({insertOp(10 * 6, 10)}, 0, "Again"));
  auto index = slurp(d / "history/tl1/index.json");
  // s1 to s6 are still on disk from the lost history, so the first new step runs from s7 to s8.
  // Reusing a name would overwrite a state the set-aside index still refers to.
  EXPECT_THAT(index, HasSubstr(R"("before":"s7.json","after":"s8.json")"))
      << "state files skip the names already on disk";
  EXPECT_EQ(slurp(d / "history/tl1/s1.json").empty(), false) << "old state files stay";
}

TEST(History, AMissingIndexBesideItsStateFilesIsAProblem) {
  TempDir d;
  fiveSteps(d);
  std::filesystem::remove(d / "history/tl1/index.json");
  // Counted after the index is removed and before the engine opens, so the number is that of the
  // files the message speaks of.
  size_t states = 0;
  for (const auto& f : std::filesystem::directory_iterator(d / "history/tl1"))
    states += f.path().extension() == ".json";
  ASSERT_GT(states, 0u);
  auto e = openIn(d.path);
  EXPECT_EQ(e->Get("tl1")->timeline->clips.size(), 5u);
  EXPECT_THAT(e->Problems(),
              ElementsAre(fmt::format(
                  "The undo history of tl1 can't be read (history/tl1/index.json is missing, "
                  "though {} state files are there): it starts afresh, and they are left where "
                  "they are",
                  states)));
  EXPECT_EQ(e->History("tl1", 0)->undo, "");
}

TEST(History, ChangesSavedOutsideTheHistory) {
  struct Case {
    std::string name;
    bool sameStamp;  // the outside writer kept the updated text
  };
  for (const Case& c : {Case{"new stamp", false}, Case{"same second", true}}) {
    SCOPED_TRACE(c.name);
    TempDir d;
    fiveSteps(d);
    Timeline t;
    ASSERT_TRUE(jsonform::fromJSON(slurp(d / "timelines/tl1.json"), t));
    t.clips.clear();
    // With the stamp left alone the two files agree on their change time, so the change can be
    // noticed only by comparing content.
    if (!c.sameStamp) t.updated = "2020-01-01T00:00:00Z";
    spit(d / "timelines/tl1.json", jsonform::toJSON(t));

    auto e = openIn(d.path);
    // The outside change becomes a step of its own, from 5 to 6, so that it can be undone like any
    // other.
    EXPECT_EQ(e->Get("tl1")->rev, 6);
    auto h = *e->History("tl1", 0);
    EXPECT_EQ(h.undo, "Changes saved outside the history");
    EXPECT_EQ(h.steps.back().by, "you");
    EXPECT_TRUE(h.steps.back().undo);
    EXPECT_EQ(linesOf(slurp(d / "log/tl1.jsonl")), 5u) << "the outside step has no line";
    Result u = *e->Undo("tl1", "");
    EXPECT_EQ(u.timeline->clips.size(), 5u) << "back to what the history last knew";
  }

  // A rename saves without a step and is no outside change.
  TempDir d;
  fiveSteps(d);
  {
    auto e = openIn(d.path);
    ASSERT_TRUE(e->Rename("tl1", "Other"));
  }
  auto e = openIn(d.path);
  // Still 5: had the renamed file been taken for an outside change, the open would have made
  // revision 6.
  EXPECT_EQ(e->Get("tl1")->rev, 5);
}

}  // namespace
}  // namespace tulvo::engine
