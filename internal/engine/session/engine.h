// The editing session of one open project: the lock and the change events
// around the pieces it is made of (the folder, the project record, the
// timelines with their histories, and the proposals laid over them).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "internal/engine/checks/checks.h"
#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/op.h"
#include "internal/engine/model/mint.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/session/events.h"
#include "internal/engine/session/folder.h"
#include "internal/engine/session/history.h"
#include "internal/engine/session/project_record.h"
#include "internal/engine/session/proposal_table.h"
#include "internal/engine/session/proposals.h"
#include "internal/engine/session/request.h"
#include "internal/engine/session/timeline_store.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// A live timeline's current record with its revision.
struct Live {
  std::shared_ptr<const Timeline> timeline;
  int64_t rev = 0;
};

// What Compound made: the nested timeline after its first step, and the
// answer of the step on the parent. When that step did not land, the
// nested timeline and its source are taken out again and nested is null.
struct Compounded {
  std::shared_ptr<const Timeline> nested;
  engine::Result result;
};

// An event queue and the call that ends its subscription.
struct Subscription {
  std::shared_ptr<Queue> queue;
  std::function<void()> end;
};

class Engine {
 public:
  // Opens the folder: the project record (read by ReadProject or new), the
  // timelines that belong to the project without files yet, and the folder.
  static errs::Result<std::unique_ptr<Engine>> Open(Project project, std::vector<Timeline> base,
                                                    std::string dir);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // The current records, safe to read outside the lock: they are replaced,
  // never changed.
  std::shared_ptr<const engine::Project> Project();
  engine::Sources Src();
  const std::string& Dir() const { return folder_.dir(); }

  // The files of the project folder.
  errs::Status SaveProject();
  errs::Status SaveAll();
  std::vector<std::string> Problems();
  // Ends every subscription; saves nothing.
  void Close();

  // Reading timelines.
  std::optional<Live> Get(const std::string& id);
  std::vector<std::shared_ptr<const Timeline>> Timelines();
  // The distinct clip records the timeline's revisions in memory hold.
  size_t ClipRecords(const std::string& id);
  errs::Result<std::vector<Finding>> Checks(const std::string& id);
  Subscription Subscribe();

  // Applies a request of commands to a timeline all-or-nothing; refusals
  // come back as a Result.
  errs::Result<engine::Result> Apply(const std::string& id, Request req);
  // As Apply, for a caller that applied req.ops itself, off the lock, to
  // base (the record it read at req.base_revision) under sources and got
  // made: the lock is held only to land made. When the timeline, the
  // sources or a proposal's ids moved meanwhile, the ops are applied again
  // under the lock as Apply does.
  errs::Result<engine::Result> ApplyMade(const std::string& id, Request req,
                                         const std::shared_ptr<const Timeline>& base,
                                         const engine::Sources& sources, Timeline made);

  // Timelines of the project. w, h and fps 0 take the project's.
  errs::Result<std::shared_ptr<const Timeline>> NewTimelineAs(const std::string& name,
                                                              const std::string& from, int64_t w,
                                                              int64_t h, double fps);
  errs::Result<std::shared_ptr<const Timeline>> NewTimeline(const std::string& name,
                                                            const std::string& from);
  std::shared_ptr<const Timeline> NewTimelineFrom(const std::string& name, Timeline t);
  errs::Status Rename(const std::string& id, const std::string& name);
  errs::Status Delete(const std::string& id);
  errs::Status Undelete(const std::string& id);

  // Undo, redo and going back; who is empty for the artist.
  errs::Result<engine::Result> Undo(const std::string& id, const std::string& who);
  errs::Result<engine::Result> Redo(const std::string& id, const std::string& who);
  errs::Result<engine::Result> BackTo(const std::string& id, int64_t rev, const std::string& who);
  errs::Result<engine::History> History(const std::string& id, int64_t since);

  // Snapshots taken before destructive edits, newest first.
  errs::Result<std::vector<SnapshotInfo>> Snapshots(const std::string& id);
  errs::Result<engine::Result> Restore(const std::string& id, int64_t rev, const std::string& who);

  // Proposals laid over a timeline. The records handed out are copies.
  errs::Result<engine::Proposal> Begin(const std::string& timeline, const std::string& label,
                                       const std::string& by, const std::string& run,
                                       std::vector<Op> ops, bool draft, const std::string& agent);
  errs::Result<Proposed> Propose(const std::string& timeline, ProposeRequest req);
  // The ids the next batch on the timeline would be given, landed live or
  // proposed into the proposal; none without the timeline.
  std::optional<Mint> NextMint(const std::string& timeline, bool proposing,
                               const std::string& proposal);
  void NameProposal(const std::string& id, const std::string& label);
  // Newest first; every timeline when the id is empty; drafts left out.
  std::vector<engine::Proposal> Proposals(const std::string& timeline, bool all);
  std::vector<engine::Proposal> Drafts(const std::string& timeline);
  std::optional<engine::Proposal> Proposal(const std::string& id);
  // A proposal that a record beside the engine names (who: "the agent run
  // r3") on the timeline: when its file is gone, it is said among the
  // problems.
  void ProposalNamed(const std::string& id, const std::string& timeline, const std::string& who);
  // A proposal's batches without copying its commands; none unless the
  // proposal lies over the timeline.
  std::optional<std::vector<Batch>> Batches(const std::string& id, const std::string& timeline);
  errs::Result<engine::Result> Keep(const std::string& id, const std::string& by);
  errs::Status Truncate(const std::string& id, int64_t n);
  errs::Status Discard(const std::string& id, const std::string& by);
  void AddMedia(const std::string& id, const std::vector<std::string>& sources);

  // Drops the batches of a stale proposal that no longer fit.
  errs::Result<std::vector<Misfit>> Refit(const std::string& id);
  errs::Result<KeptFitting> KeepFitting(const std::string& id, const std::string& by);

  // The artist's edits, undo and redo while a proposal is open.
  errs::Result<Proposed> ApplyOver(const std::string& timeline, const std::string& proposal,
                                   Request req);
  errs::Result<Proposed> UndoOver(const std::string& timeline, const std::string& proposal,
                                  const std::string& who);
  errs::Result<Proposed> RedoOver(const std::string& timeline, const std::string& proposal,
                                  const std::string& who);
  errs::Result<engine::Proposal> Fork(const std::string& from, const std::string& label,
                                      const std::string& who, const std::string& run, bool draft,
                                      const std::string& agent);

  // A proposal's brief.
  errs::Result<engine::Proposal> SetBrief(const std::string& id, std::vector<BriefItem> items);
  errs::Result<engine::Proposal> MarkBrief(const std::string& id,
                                           const std::vector<BriefMark>& marks);

  // Project settings, grade stills and what is learnt about sources later.
  // Callers check user input; each change saves the project file (a failed
  // save is recorded like every other) and sends a "project" event.
  // Empty name, sides or rate not above 0 keep theirs; both sides or none.
  void SetProject(const std::string& name, int64_t w, int64_t h, double fps);
  // "allow" or "ask", mapped onto the autonomy level.
  void SetAgent(const std::string& access);
  // "plan", "edit" or "all"; any other word changes nothing.
  void SetAutonomy(const std::string& level);
  // Each that is not empty.
  void SetHarness(const std::string& askMe, const std::string& colourSpace);
  void SetEngine(const std::string& engine);
  void SetWorking(const std::string& working);
  void SetProxy(int64_t size);
  // Each that is given; a given empty list clears the hidden names.
  void SetRecording(const std::optional<std::string>& names,
                    const std::optional<std::vector<std::string>>& hide,
                    const std::optional<std::string>& with);
  // Stores the still under a new id; the answer names its picture.
  engine::Still AddStill(engine::Still still);
  // The first still whose id or name is the key.
  std::optional<engine::Still> Still(const std::string& key);
  bool RemoveStill(const std::string& key);
  // These answer "no source <id>" and change nothing for an unknown id.
  errs::Status SetColour(const std::vector<std::string>& ids, const std::string& colour);
  errs::Status SetHeard(const std::string& id, std::vector<Line> lines, const std::string& heard);
  errs::Status SetLines(const std::string& id, std::vector<Line> lines);
  // Marks the source's index ready when the test, run under the lock on
  // the stored source, still holds; whether it did.
  errs::Result<bool> MarkPrepared(const std::string& id,
                                  const std::function<bool(const Source&)>& test,
                                  std::optional<SoundBrief> sound);
  // The described shots of a source, checked first, in place of its own
  // (add false) or merged with them; the source as stored.
  errs::Result<Source> SetShots(const std::string& id, std::vector<Shot> shots, bool add);

  // The project's sources and bins. A source taken out is kept in memory
  // while the project is open, so that an undo bringing its clips back
  // brings it and its bin entries back too.
  // Adds the sources to the bin with the given bin's id, made at the end
  // with its name when there is none (its own list is not read). A source
  // whose id is there already replaces it in place and is not listed again.
  void AddSources(const Bin& bin, std::vector<Source> sources);
  // Takes the sources out of the project and its bins; refused while a
  // clip of a timeline uses one of them. Unknown ids are passed over.
  errs::Status RemoveSources(const std::vector<std::string>& ids);
  // How many clips use the sources, by timeline (those with none left out).
  std::map<std::string, int64_t> MediaUse(const std::vector<std::string>& ids);
  // Deletes every clip that uses the sources, one step on each timeline
  // under the label (closing the gaps on the ripple track, when one is
  // named), then takes the sources out; the clips that used them, by
  // timeline. All or nothing: on a failure the steps already made are
  // undone where nothing was edited since, and the error names where
  // they could not be.
  errs::Result<std::map<std::string, int64_t>> RemoveMedia(const std::vector<std::string>& ids,
                                                           const std::string& ripple,
                                                           const std::string& label);
  // Puts the sources back and undoes their removal steps on the timelines
  // not edited since; the timelines undone, in the project's order.
  errs::Result<std::vector<std::string>> RestoreMedia(const std::vector<std::string>& ids);
  // Puts sources taken out while the project was open back, clips aside.
  errs::Status RestoreSources(const std::vector<std::string>& ids);
  // Puts back sources kept by the caller (taken out before the project was
  // last opened) with the bins that listed them; present ones are passed
  // over.
  errs::Status ReturnSources(const std::vector<Source>& sources,
                             const std::map<std::string, std::vector<std::string>>& bins);
  // The ids of the bins that list each source, in bin order.
  std::map<std::string, std::vector<std::string>> BinsOf(const std::vector<std::string>& ids);
  // The timeline ids in the project's order.
  std::vector<std::string> Order();
  // The timeline's revision, 0 when there is no such timeline.
  int64_t Rev(const std::string& id);

  // Compound clips. These lock only inside the calls they make: each
  // timeline change is a history step through Apply by the author, each
  // source change goes through AddSources.
  // Moves the clips wholly inside [from, to) (of the chosen tracks; all when
  // none are named; locked tracks stay where they are) into a new nested
  // timeline, with one compound clip in their place.
  errs::Result<Compounded> Compound(const std::string& id, int64_t from, int64_t to,
                                    const std::vector<std::string>& tracks, const std::string& name,
                                    const std::string& by);
  // Puts the nested clips that the compound clip plays back in its place.
  errs::Result<engine::Result> Decompose(const std::string& id, const std::string& clip,
                                         const std::string& by);
  // The source that stands for the timeline, made the first time.
  errs::Result<engine::Source> AsSource(const std::string& id);
  // Takes in a render of the nested timeline; an unknown source is let be.
  void UpdateCompound(const std::string& id, int64_t frames, const std::string& plate,
                      const std::string& audio);
  // Points the source at another file, which must be a regular file; its
  // stamp is read from it.
  errs::Status Relink(const std::string& id, const std::string& path);

 private:
  Engine(std::shared_ptr<const engine::Project> project, std::string dir);

  void emit(const Event& e);
  // A timeline its caller made from a record under some sources.
  struct Made {
    const Timeline* base;
    const engine::Sources* sources;
    Timeline* made;
  };
  // Apply under the lock; seq is set to the commit to wait for. made, when
  // it still fits the current record, is landed in place of the apply.
  errs::Result<engine::Result> applyLocked(const std::string& id, Request req,
                                           std::optional<safefile::Group::Seq>& seq,
                                           const Made* made = nullptr);
  // Waits for the commit seq names, then notes how it landed.
  errs::Result<engine::Result> durable(const std::string& id, errs::Result<engine::Result> r,
                                       const std::optional<safefile::Group::Seq>& seq);

  // The artist's undo and redo beside an open proposal: the proposal's
  // batch when it is the newer, else the timeline's step.
  errs::Result<Proposed> travelOver(const std::string& timeline, const std::string& proposal,
                                    const std::string& who, bool back);
  errs::Result<Proposed> plainTravel(const std::string& timeline, const std::string& who, bool back,
                                     const std::string& proposal);
  std::optional<engine::Result> takeOut(TimelineStore::state& st, engine::Proposal& p,
                                        const std::string& who);
  std::optional<engine::Result> putBack(TimelineStore::state& st, engine::Proposal& p,
                                        const std::string& who);
  // Takes a compound that did not land out again: the nested timeline and
  // its source (none when empty), and the bin when it was made for it and
  // is left empty. Left alone once another timeline uses the source.
  void dropCompound(const std::string& nested, const std::string& source, bool madeBin);

  // A source taken out of the project, as it was, with the bins that listed
  // it and, when its clips went with it, the revision of each removal step.
  struct removedSource {
    Source src;
    std::vector<std::string> bins;
    std::map<std::string, int64_t> steps;
  };
  // The clips of one timeline that use some sources; the record holds them.
  struct clipsOf {
    std::string timeline;
    std::shared_ptr<const Timeline> record;
    std::vector<const Clip*> clips;
  };
  // These run under the lock.
  std::vector<clipsOf> clipsUsing(const std::vector<std::string>& ids);
  // The ids of the sources taken out.
  errs::Result<std::vector<std::string>> removeSources(const std::vector<std::string>& ids);
  errs::Status restoreSources(const std::vector<std::string>& ids);
  // Puts back the removed sources that the clips of a timeline about to be
  // made current use.
  void bringBack(const Timeline& t);
  // Undoes each timeline's removal step while it is still the timeline's
  // newest revision; the timelines undone, and for each one left as it is
  // why, in the project's order.
  std::pair<std::vector<std::string>, std::vector<std::string>> undoRemoval(
      const std::map<std::string, int64_t>& steps);

  std::mutex mu_;
  // The subscribers, shared with the end functions handed out, which may
  // outlive the engine.
  struct Subs {
    std::mutex mu;
    std::unordered_set<std::shared_ptr<Queue>> queues;
  };
  std::shared_ptr<Subs> subs_ = std::make_shared<Subs>();
  // Declared after the subscribers, whom they send events to.
  Folder folder_;
  ProjectRecord record_;
  TimelineStore timelines_;
  ProposalTable proposals_;
  std::unordered_map<std::string, removedSource> removed_;
};

}  // namespace tulvo::engine
