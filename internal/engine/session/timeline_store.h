// The live timelines of a project with their revisions, undo histories and
// snapshots, and their files in the project folder. Nothing here locks:
// the engine holds its lock around every call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "internal/engine/checks/checked.h"
#include "internal/engine/checks/checks.h"
#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/session/folder.h"
#include "internal/engine/session/history.h"
#include "internal/engine/session/project_record.h"
#include "internal/engine/session/request.h"
#include "internal/errs/error.h"
#include "internal/jsonform/element_bytes.h"
#include "internal/safefile/group.h"

namespace tulvo::engine {

// The error of every method given the id of a timeline that is not live:
// "no such timeline", of the notFound kind.
errs::Error ErrNoTimeline();

class TimelineStore {
 public:
  using Record = std::shared_ptr<const Timeline>;
  // A record's compact JSON and its timeline file.
  using Encoded = jsonform::ElementBytes<Clip>::Encoded;

  // One history step. Records are shared with the timeline and with the
  // neighbouring steps and never changed once stored. A step read from the
  // history's index holds the names of its state files instead, and their
  // records are read when an undo, redo or going back needs them.
  struct step {
    int64_t rev = 0;
    std::string label;
    std::string by;
    std::string agent;
    std::string time;
    // The step's commands, none for a step that puts back a stored
    // timeline. A step read from the index keeps them as the text they are
    // stored in, read into ops the first time something asks for them.
    mutable std::vector<Op> ops;
    indexPart stored;
    mutable bool commandsRead = false;
    int64_t yours = 0;
    Record before;
    Record after;
    std::string beforeFile;
    std::string afterFile;

    // Whether going back can reach the timeline after the step.
    bool goesBack() const { return after || !afterFile.empty(); }
    bool hasCommands() const { return !ops.empty() || !stored.empty(); }
    // The bytes of the index it was read from, for a step read at open,
    // and a part of them.
    std::shared_ptr<const std::string> read;
    std::string_view of(indexPart p) const {
      return p.empty() ? std::string_view{} : std::string_view(*read).substr(p.at, p.size);
    }
    // Reads the stored commands the first time; why they can't be, that
    // first time only (the step has no commands to list then).
    errs::Status readCommands() const;
    StepInfo info() const;
    // Its log entry: the bytes of its StepInfo record.
    std::string logEntry() const;

    // The step's entries in history/<id>/index.json, each encoded once and
    // reused by every later write of the index: its undo or redo entry with
    // the state files it named then, and its log entry. A step read at open
    // has them as parts of the index it was read from until one is encoded
    // afresh.
    struct entry {
      std::string before, after;
      std::string text;
      indexPart read;
      indexPart ops;  // the commands' bytes in text, when it wrote them
    };
    mutable entry indexed;
    mutable std::string logged;
    indexPart loggedRead;
  };
  using Step = std::shared_ptr<const step>;

  // The parts of a timeline's state a step changes.
  struct before {
    int64_t rev = 0;
    Record cur;
    std::deque<Step> undo, redo, log;
  };

  // One live timeline.
  struct state {
    int64_t rev = 0;
    Record cur;
    std::deque<Step> undo;  // oldest first
    std::deque<Step> redo;  // the next to redo last
    std::deque<Step> log;   // oldest first
    // Which records already have a state file in history/<id>/. Holding the
    // record keeps its address from being reused by another.
    std::unordered_map<Record, std::string> snaps;
    // The state files the index named at open, each with its record once
    // read, so that the steps naming one file share one record.
    std::unordered_map<std::string, Record> named;
    int64_t nsnap = 0;
    // The history's index as the open read it while its steps are not yet
    // built: they are built from it the first time something needs them
    // (readSteps). Until then undo, redo, log, snaps and named are empty
    // and rev is the index's.
    std::unique_ptr<std::string> unread;
    // The checks of the last record checked, kept so that the next record
    // is checked only where it differs.
    std::optional<Checked> checked;
    // The bytes of the clips of the last record encoded (written or a dry
    // run's answer), so the next encodes only the clips it does not share.
    jsonform::ElementBytes<Clip> written;
    // The steps whose files are on their way to disk, oldest first, each
    // with the state from before it, to go back to when they fail.
    struct inFlight {
      safefile::Group::Seq seq = 0;
      bool logged = false;  // the step has a log line
      before was;
    };
    std::deque<inFlight> pending;
    // Why the last commit to fail did, as the problems say it.
    std::string failure;
  };

  // Hears when a timeline moves under what is laid over it.
  class Moves {
   public:
    virtual ~Moves() = default;
    // A step was committed.
    virtual void movedOn(const std::string& id) = 0;
    // The timeline was deleted.
    virtual void dropped(const std::string& id) = 0;
    // Undo (back) or redo of the step of revision rev.
    virtual void travelled(const std::string& id, int64_t rev, bool back,
                           const std::string& who) = 0;
  };

  TimelineStore(Folder& folder, const ProjectRecord& record, Emit emit);
  void setMoves(Moves* moves) { moves_ = moves; }
  // Hears of the record an undo, redo or going back is about to make
  // current, before its checks run.
  void setComingBack(std::function<void(const Timeline&)> hear) { comingBack_ = std::move(hear); }

  // The base timelines that have no tombstone, then the timeline files with
  // their histories.
  void load(std::vector<Timeline> base);

  // The timeline's state, after settling the steps whose files have
  // landed or failed since.
  state* live(const std::string& id);
  const state* live(const std::string& id) const;
  // The newest revision whose files are durable, with its record.
  std::pair<int64_t, Record> durable(state& st);
  // Settles every timeline, so the problems tell of every commit ended.
  void settleAll();

  // Builds the steps of a history the open left unread, before anything
  // looks at the state's undo, redo or log; an index that can't be read
  // then starts afresh and says so among the problems, as at open.
  void readSteps(const std::string& id, state& st);

  // The commits of every timeline file go through one group.
  safefile::Group& group() { return group_; }
  // While set, a step's commit does not wait for its files: the number to
  // wait for goes here, and the caller waits outside the engine's lock and
  // then calls landed.
  void deferTo(std::optional<safefile::Group::Seq>* seq) { defer_ = seq; }
  // Settles the timeline after its commit of that number ended; the
  // failure the request answers, if its files did not land.
  errs::Status landed(const std::string& id, const safefile::Group::Landed& how);
  std::vector<Record> all() const;
  // How many distinct clip records the live timeline's records in memory
  // hold between them (the current one, both sides of every undo, redo and
  // log step, and the state files read): what its revisions cost. 0 for
  // no live timeline.
  size_t clipRecords(const std::string& id) const;
  // "“name”", or "timeline <id>" for one without a name.
  std::string said(const std::string& id) const;
  errs::Status saveAll();

  // Making, renaming, deleting and bringing back; none is a history step.
  errs::Result<Record> newTimeline(const std::string& name, const std::string& from, int64_t w,
                                   int64_t h, double fps);
  Record adopt(const std::string& name, Timeline t);
  errs::Status rename(const std::string& id, const std::string& name);
  errs::Status remove(const std::string& id);
  errs::Status undelete(const std::string& id);

  // Commits the applied timeline as a step (unless the request is a dry
  // run), with the rate of the first footage when the project takes it.
  // A step whose files can't be written is not made: the timeline stays as
  // it was and the answer is the failure.
  errs::Result<engine::Result> land(const std::string& id, state& st, Timeline applied,
                                    int64_t yours, Request req);
  // The request's label, or one made from its first command.
  std::string labelOf(const std::vector<Op>& ops, const Timeline& t,
                      const std::string& label) const;
  // Why the commands may not go into the timeline (a compound clip of
  // itself), or empty.
  std::string refuseCompound(const std::string& id, const std::vector<Op>& ops) const;
  // The logged steps after the revision; one whose commands can't be read
  // is listed without them, and the problems say so.
  std::vector<StepInfo> since(const std::string& id, state& st, int64_t base);
  // The checks of the timeline's current record, run again where the
  // record or the sources changed since they last ran.
  const Checked& checksOf(state& st) const;
  // How the checks change from the current record to next, keeping next's
  // for when it becomes current unless only asked.
  engine::Checks checksTo(state& st, const Record& next, bool keep = true) const;

  // Undo, redo, going back and the history as read.
  errs::Result<engine::Result> travel(const std::string& id, const std::string& who, bool back);
  errs::Result<engine::Result> backTo(const std::string& id, int64_t rev, const std::string& who);
  errs::Result<engine::History> history(const std::string& id, int64_t since);

  // Snapshots taken before destructive edits, newest first.
  errs::Result<std::vector<SnapshotInfo>> snapshots(const std::string& id) const;
  errs::Result<engine::Result> restore(const std::string& id, int64_t rev, const std::string& who);

 private:
  // How many steps undo reaches back, and how many entries the log keeps.
  static constexpr size_t kUndoSteps = 200;
  static constexpr size_t kLogSteps = 500;

  std::string file(const std::string& rel) const { return folder_.file(rel); }
  void add(Timeline t);
  Record addNamed(Timeline t, const std::string& name);
  // The redo list is dropped. The answer is the new record's JSON.
  errs::Result<std::shared_ptr<const std::string>> commit(const std::string& id, state& st,
                                                          std::shared_ptr<Timeline> next, step s);
  // Commits a whole earlier state as a new step under the label, keeping
  // the timeline's id and name.
  errs::Result<engine::Result> landWhole(const std::string& id, state& st,
                                         std::shared_ptr<Timeline> next, std::string label,
                                         const std::string& who);
  bool reaches(const Timeline& t, const std::string& target,
               std::unordered_set<std::string>& seen) const;
  std::optional<Op> rateOfFootage(const Timeline& before, const Timeline& after) const;

  static before beforeOf(const state& st) { return {st.rev, st.cur, st.undo, st.redo, st.log}; }
  // The steps undo and redo no longer reach stay in the log for what they
  // say, without the records they held: the log keeps no timelines beyond
  // those the undo and redo lists hold.
  static void unhold(state& st, const std::vector<Step>& gone);
  // Writes the timeline file and its history and waits until they are
  // durable; a failure is recorded under the timeline's key and answered.
  errs::Status save(const std::string& id, state& st, bool undo, const step* s);
  // Hands those files (and the step's log line) to the group as one
  // commit, made being the current record's encoding, with then to run
  // once they are durable; its number. A failure to make the history's
  // folder is recorded as in save; the files' own failures come with the
  // landing.
  errs::Result<safefile::Group::Seq> stage(const std::string& id, state& st, bool undo,
                                           const step* s, const Encoded& made,
                                           std::function<void()> then);
  // Writes a step's files and sends its event once they are durable; when
  // they can't be written the state goes back to what it was before the
  // step, and so do its files. While deferred it does not wait.
  errs::Status saveStep(const std::string& id, state& st, before was, bool undo, const step& s,
                        const Encoded& made, const Event& e);
  static void goBack(state& st, before was);
  // Drops the state files named in memory that a failed commit never wrote.
  void forgetUnwritten(const std::string& id, state& st);
  // Drops the steps whose files landed; one whose files failed takes the
  // timeline back to before it, with every step after it.
  void settle(const std::string& id, state& st);
  // The answer of a step whose files failed.
  errs::Error failed(const std::string& id, const state* st, const errs::Error& why) const;
  void saved(const std::string& id, const errs::Status& st);
  static std::string logLine(const step& s, bool undo);
  bool idTaken(const std::string& id) const;
  void leaveOut(const std::string& name, const errs::Error& err);
  errs::Status saveHistory(const std::string& id, state& st, const Encoded& made,
                           safefile::Group::Commit& c);
  // laid is the timeline file as the open read it, when it did. The steps
  // are left unread when the index's head shows the history as the editor
  // left it, with the timeline file its newest state.
  void loadHistory(const std::string& id, state& st, std::string_view laid = {});
  // Builds the steps of the index's text into the state; the index's
  // updated, or nothing when the index can't be read (it is set aside and
  // the history starts afresh).
  std::optional<std::string> stepsFrom(const std::string& id, state& st, const std::string& text);
  // The record of one side of a step, reading its state file the first
  // time it is asked for; a file that can't be read loses the steps that
  // need it, and the answer says so as the problems do.
  errs::Result<Record> stateOf(const std::string& id, state& st, const Record& held,
                               const std::string& name);
  // Drops the steps that can't be reached past the lost state file, and
  // says so among the problems; the message.
  std::string lose(const std::string& id, state& st, const std::string& name,
                   const std::string& why);
  // Reads every state file the steps still wait on into the steps, for a
  // history whose folder is about to go.
  void readAll(const std::string& id, state& st);
  // Brings back a timeline whose file is gone or can't be used from the
  // newest state its history holds that reads, with its steps; what it
  // did, or nothing when the history holds none.
  std::optional<std::string> recover(const std::string& id);

  void snapshot(const std::string& id, int64_t rev, const Timeline& t, const std::string& label,
                const std::string& who);
  std::vector<int64_t> snapRevs(const std::string& id) const;
  errs::Result<snapFile> readSnap(const std::string& id, int64_t rev) const;

  Folder& folder_;
  const ProjectRecord& record_;
  Emit emit_;
  Moves* moves_ = nullptr;
  std::function<void(const Timeline&)> comingBack_;
  std::unordered_map<std::string, std::unique_ptr<state>> tls_;
  std::vector<std::string> order_;
  std::unordered_map<std::string, std::unique_ptr<state>> gone_;
  safefile::Group group_;
  std::optional<safefile::Group::Seq>* defer_ = nullptr;
};

// What an edit changed from one timeline to the next.
Effects effects(const Timeline& before, const Timeline& after);
// Sets what of the effects follows from the markers and tracks alone, all
// that differs between two pairs of records whose clips are alike.
void effectsBesideClips(const Timeline& before, const Timeline& after, Effects& e);

}  // namespace tulvo::engine
