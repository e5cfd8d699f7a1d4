// The proposals of a project laid over its live timelines, their files in
// proposals/, and their briefs. Nothing here locks: the engine holds its
// lock around every call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/op.h"
#include "internal/engine/model/mint.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/folder.h"
#include "internal/engine/session/project_record.h"
#include "internal/engine/session/proposals.h"
#include "internal/engine/session/timeline_store.h"
#include "internal/errs/error.h"
#include "internal/jsonform/element_bytes.h"
#include "internal/safefile/group.h"
#include "internal/safefile/workers.h"

namespace tulvo::engine {

// Each id a timeline holds: its clips' ids and links, its markers' and
// tracks' ids.
template <class F>
void eachID(const Timeline& t, F&& f) {
  for (const Clip& c : t.clips) {
    f(c.id);
    if (!c.link.empty()) f(c.link);
  }
  for (const Marker& m : t.markers) f(m.id);
  for (const Track& tr : t.tracks) f(tr.id);
}

class ProposalTable : public TimelineStore::Moves {
 public:
  ProposalTable(TimelineStore& timelines, const ProjectRecord& record, Folder& folder, Emit emit);

  // Reads proposals/ and lays the live ones over their timelines.
  void load();
  // Tells among the folder's problems of a proposal that a record beside
  // the engine (who: "the agent run r3") names on a live timeline, when
  // its file is gone; one that can't be read was told of by load.
  void named(const std::string& id, const std::string& timeline, const std::string& who);

  engine::Proposal* find(const std::string& id);
  // Newest first; every timeline when the id is empty; drafts left out.
  std::vector<engine::Proposal> list(const std::string& timeline, bool all) const;
  std::vector<engine::Proposal> drafts(const std::string& timeline) const;

  errs::Result<engine::Proposal> begin(const std::string& timeline, const std::string& label,
                                       const std::string& by, const std::string& run,
                                       std::vector<Op> ops, bool draft, const std::string& agent);
  errs::Result<Proposed> propose(const std::string& timeline, ProposeRequest req);
  errs::Result<engine::Proposal> fork(const std::string& from, const std::string& label,
                                      const std::string& who, const std::string& run, bool draft,
                                      const std::string& agent);
  void name(const std::string& id, const std::string& label);
  errs::Result<engine::Result> keep(const std::string& id, const std::string& by);
  errs::Status truncate(const std::string& id, int64_t n);
  errs::Status discard(const std::string& id, const std::string& by);
  void addMedia(const std::string& id, const std::vector<std::string>& sources);
  // Drops the batches of a stale proposal that no longer fit.
  errs::Result<std::vector<Misfit>> refit(const std::string& id);
  errs::Result<engine::Proposal> setBrief(const std::string& id, std::vector<BriefItem> items);
  errs::Result<engine::Proposal> markBrief(const std::string& id,
                                           const std::vector<BriefMark>& marks);

  // Laying proposals over a timeline, for the artist's edits beside them.
  struct laid {
    std::optional<Timeline> timeline;
    std::shared_ptr<Mint> mint;
    std::optional<EditError> error;
    // What the commands read, when asked for and laid.
    std::shared_ptr<const Reach> reach;
  };
  laid lay(engine::Proposal& p, const Timeline& base, bool reaching = false) const;
  // Whether a live proposal of the timeline has made ids of its own, which
  // a live edit must then not take.
  bool reserved(const std::string& id) const;
  // A mint that skips every id the records and the timeline's live
  // proposals have made.
  std::shared_ptr<Mint> baseMint(const std::string& id,
                                 std::initializer_list<const Timeline*> records) const;
  // The ids the next batch on the timeline would take: landed live, or
  // proposed into the proposal (a new one when it is not a live one of the
  // timeline). None without the timeline.
  std::optional<Mint> nextMint(const std::string& timeline, bool proposing,
                               const std::string& proposal);
  // Applies the commands to the live timeline without taking the ids its
  // proposals made.
  Applied applyBase(const std::string& id, const Timeline& cur, const std::vector<Op>& ops) const;
  // Lays the proposal again over its timeline as it is now.
  void relay(engine::Proposal& p);
  // Carries the live timeline's changes since the last laying into an open
  // proposal's laid timeline when they reach nothing its commands read;
  // whether it did, else nothing changed.
  bool carried(engine::Proposal& p);
  void save(const engine::Proposal& p);
  // Saves them in one round, with one flush of the folder; their commands
  // are as they were last saved.
  void saveEach(const std::vector<engine::Proposal*>& ps);
  void announce(const engine::Proposal& p, const std::string& by, const std::string& label);

  void movedOn(const std::string& id) override;
  void dropped(const std::string& id) override;
  void travelled(const std::string& id, int64_t rev, bool back, const std::string& who) override;

 private:
  struct fitting {
    std::vector<Misfit> misfits;
    Timeline timeline;
    std::vector<span> fits;
  };
  std::string file(const std::string& rel) const { return folder_.file(rel); }
  std::string newID() const;
  // The proposal's file, as toJSON gives it; st is its timeline's state.
  // With sameOps its commands are those of its last write.
  std::shared_ptr<const std::string> encode(const engine::Proposal& p, TimelineStore::state* st,
                                            bool sameOps);
  // How the laid timeline's checks differ from the live record's, run
  // again only where the two differ.
  engine::Checks checksOver(TimelineStore::state& st, const Timeline& laid) const;
  // Records how a save of the proposal went.
  void savedAs(const engine::Proposal& p, const errs::Status& st);
  // The mint a proposed batch takes its ids from.
  std::shared_ptr<Mint> proposeMint(const Timeline& cur, const engine::Proposal* target) const;
  fitting misfits(engine::Proposal& p, const Timeline& base,
                  std::vector<const Timeline*> naming) const;
  Misfit misfitOf(const std::vector<Op>& ops, const EditError& err,
                  const std::vector<const Timeline*>& naming, const span& s) const;
  std::string nameOf(const std::string& clip, const std::vector<const Timeline*>& naming) const;

  TimelineStore& timelines_;
  const ProjectRecord& record_;
  Folder& folder_;
  Emit emit_;
  std::map<std::string, engine::Proposal> props_;
  // What the last write of each proposal's file wrote: its commands'
  // bytes, its laid timeline's clips' bytes, and the file's bytes, whose
  // buffer the next write reuses.
  struct written {
    std::string opsBytes;
    jsonform::ElementBytes<Clip> after;
    std::shared_ptr<std::string> file;
  };
  std::map<std::string, written> written_;
  // encode of a live proposal, into what its last write kept.
  std::shared_ptr<const std::string> encodeOver(const engine::Proposal& p,
                                                const TimelineStore::state* st, bool sameOps,
                                                written& kept);
  // encode of each, with their commands as last written, side by side.
  std::vector<std::shared_ptr<const std::string>> encodeEach(
      const std::vector<engine::Proposal*>& ps);
  // The rounds that write the files of the proposals a commit moves on,
  // and the thread that waits on one while the live step's round lands.
  safefile::Group files_;
  safefile::Workers landing_{1};
  // The threads that encode the files of a round beside the engine's.
  safefile::Workers encoding_{4};
};

}  // namespace tulvo::engine
