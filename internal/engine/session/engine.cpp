/*
 * Serves callers from several threads by taking mu_ and handing the call on to the folder, project
 * record, timelines or proposals. Changes travel back the other way: those pieces call emit, which
 * copies each event into the subscribers' queues under a second mutex, subs_->mu. Where both are
 * held, mu_ is taken first. Neither mutex is recursive, so code already running under mu_ must not
 * call a method that locks it. Open builds and loads an engine before anyone else can reach it,
 * and Close ends the subscriptions.
 */
#include "internal/engine/session/engine.h"

#include <utility>

#include "internal/lag/lag.h"
#include "internal/safefile/write.h"

namespace tulvo::engine {
// Each piece takes references to the ones before it, so the order of the members in the class
// matters. The lambdas hold this, which ties them to the engine's address.
Engine::Engine(std::shared_ptr<const engine::Project> project, std::string dir)
    : folder_(std::move(dir), [this](const Event& e) { emit(e); }),
      record_(std::move(project), folder_, [this](const Event& e) { emit(e); }),
      timelines_(folder_, record_, [this](const Event& e) { emit(e); }),
      proposals_(timelines_, record_, folder_, [this](const Event& e) { emit(e); }) {
  // The timelines are built before the proposals, so this link back can only be made once both
  // exist.
  timelines_.setMoves(&proposals_);
  timelines_.setComingBack([this](const Timeline& t) { bringBack(t); });
}

// The body runs before any member is destroyed, so the sweep is stopped while the folder is still
// whole.
Engine::~Engine() { folder_.stopSweeping(); }

errs::Result<std::unique_ptr<Engine>> Engine::Open(engine::Project project,
                                                   std::vector<Timeline> base, std::string dir) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<Engine> e(
      new Engine(std::make_shared<const engine::Project>(std::move(project)), std::move(dir)));
  // The only failure that makes Open return an error; the engine built so far is destroyed on the
  // way out.
  for (const char* sub : {"timelines", "log", "history"})
    if (errs::Status s = safefile::MakeDirs(e->folder_.file(sub), 0755); !s) return s.error();
  // Leftovers are cleared and the step logs mended before anything is loaded. Proposals lie over
  // timelines, so they load second.
  e->folder_.sweepTemporaries();
  e->folder_.mendStepLogs();
  e->timelines_.load(std::move(base));
  e->proposals_.load();
  e->folder_.sweepHistories();
  return e;
}

std::shared_ptr<const engine::Project> Engine::Project() {
  std::lock_guard lock(mu_);
  return record_.project();
}

engine::Sources Engine::Src() {
  std::lock_guard lock(mu_);
  return record_.sources();
}

std::optional<Live> Engine::Get(const std::string& id) {
  std::lock_guard lock(mu_);
  TimelineStore::state* st = timelines_.live(id);
  if (!st) return std::nullopt;
  // A revision is told of once its files are durable.
  auto [rev, cur] = timelines_.durable(*st);
  return Live{std::move(cur), rev};
}

size_t Engine::ClipRecords(const std::string& id) {
  std::lock_guard lock(mu_);
  return timelines_.clipRecords(id);
}

std::vector<std::shared_ptr<const Timeline>> Engine::Timelines() {
  std::lock_guard lock(mu_);
  return timelines_.all();
}

errs::Result<std::vector<Finding>> Engine::Checks(const std::string& id) {
  std::lock_guard lock(mu_);
  TimelineStore::state* st = timelines_.live(id);
  if (!st) return ErrNoTimeline();
  return timelines_.checksOf(*st).list();
}

Subscription Engine::Subscribe() {
  auto q = std::make_shared<Queue>();
  {
    std::lock_guard lock(subs_->mu);
    subs_->queues.insert(q);
  }
  // The end function holds weak pointers, so it keeps neither the set nor the queue alive. Calling
  // it twice, or after Close or the engine's end, does nothing. The set itself owns the queue, so
  // dropping a subscription without calling end leaves it registered.
  std::weak_ptr<Subs> subs = subs_;
  std::weak_ptr<Queue> weak = q;
  return {q, [subs, weak] {
            auto set = subs.lock();
            auto queue = weak.lock();
            if (!set || !queue) return;
            std::lock_guard lock(set->mu);
            set->queues.erase(queue);
          }};
}

// Never waits for a reader: with 64 events unread, the 65th is dropped for that queue and marks it
// as lagging, while the other queues still get it.
void Engine::emit(const Event& e) {
  std::lock_guard lock(subs_->mu);
  for (const auto& q : subs_->queues)
    if (!q->TrySend(e)) lag::Mark(q.get());
}

void Engine::Close() {
  std::lock_guard lock(mu_);
  // The folder may be another's once it is closed.
  folder_.stopSweeping();
  std::lock_guard subs(subs_->mu);
  for (const auto& q : subs_->queues) q->Close();
  subs_->queues.clear();
}

std::vector<std::string> Engine::Problems() {
  std::lock_guard lock(mu_);
  timelines_.settleAll();
  return folder_.problems();
}

errs::Status Engine::SaveAll() {
  std::lock_guard lock(mu_);
  return timelines_.saveAll();
}

errs::Result<std::shared_ptr<const Timeline>> Engine::NewTimelineAs(const std::string& name,
                                                                    const std::string& from,
                                                                    int64_t w, int64_t h,
                                                                    double fps) {
  std::lock_guard lock(mu_);
  return timelines_.newTimeline(name, from, w, h, fps);
}

errs::Result<std::shared_ptr<const Timeline>> Engine::NewTimeline(const std::string& name,
                                                                  const std::string& from) {
  // Takes no lock here, because NewTimelineAs locks mu_ itself and a second lock on the same
  // thread would deadlock.
  return NewTimelineAs(name, from, 0, 0, 0);
}

std::shared_ptr<const Timeline> Engine::NewTimelineFrom(const std::string& name, Timeline t) {
  std::lock_guard lock(mu_);
  return timelines_.adopt(name, std::move(t));
}

errs::Status Engine::Rename(const std::string& id, const std::string& name) {
  std::lock_guard lock(mu_);
  return timelines_.rename(id, name);
}

errs::Status Engine::Delete(const std::string& id) {
  std::lock_guard lock(mu_);
  return timelines_.remove(id);
}

errs::Status Engine::Undelete(const std::string& id) {
  std::lock_guard lock(mu_);
  return timelines_.undelete(id);
}

errs::Result<Result> Engine::Undo(const std::string& id, const std::string& who) {
  std::lock_guard lock(mu_);
  // The flag is the direction: true steps back, false, as Redo passes, steps forward.
  return timelines_.travel(id, who, true);
}

errs::Result<Result> Engine::Redo(const std::string& id, const std::string& who) {
  std::lock_guard lock(mu_);
  return timelines_.travel(id, who, false);
}

errs::Result<Result> Engine::BackTo(const std::string& id, int64_t rev, const std::string& who) {
  std::lock_guard lock(mu_);
  return timelines_.backTo(id, rev, who);
}

errs::Result<History> Engine::History(const std::string& id, int64_t since) {
  std::lock_guard lock(mu_);
  return timelines_.history(id, since);
}

errs::Result<std::vector<SnapshotInfo>> Engine::Snapshots(const std::string& id) {
  std::lock_guard lock(mu_);
  return timelines_.snapshots(id);
}

errs::Result<Result> Engine::Restore(const std::string& id, int64_t rev, const std::string& who) {
  std::lock_guard lock(mu_);
  return timelines_.restore(id, rev, who);
}

}  // namespace tulvo::engine
