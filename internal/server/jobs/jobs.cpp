/*
 * Holds a project's render jobs and runs them. enqueueIf numbers a job, lists it and sends it down
 * a JobLine; one worker thread takes it, waits for a slot at the gate and starts Run on a thread
 * of its own. Run moves the status, tells subscribers through emit and saves the journal. Mu
 * guards the list and the jobs in it, and since emit takes it too, changes are made under the lock
 * and told after it. While closed is set, a new job comes back cancelled and is never listed.
 */
#include "internal/server/jobs/jobs.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "internal/engine/session/engine.h"
#include "internal/server/host/tool_waits.h"
#include "internal/server/jobs/frame_memory.h"
#include "internal/server/jobs/outcome.h"
#include "internal/server/jobs/qc.h"
#include "internal/server/jobs/render_paths.h"
#include "internal/server/jobs/rendered.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::jobs {

namespace fs = std::filesystem;

// Waits while kRoom jobs are in the line. A closed line drops the job without a word.
void JobLine::Send(std::shared_ptr<Job> job) {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return closed_ || items_.size() < kRoom; });
  if (closed_) return;
  items_.push_back(std::move(job));
  // Senders and the taker wait on the same condition, so waking just one could wake the wrong
  // side.
  cv_.notify_all();
}

std::shared_ptr<Job> JobLine::Take() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return closed_ || !items_.empty(); });
  // Checked before the items, so closing ends the worker's loop even with jobs left.
  if (closed_) return nullptr;
  auto job = std::move(items_.front());
  items_.pop_front();
  cv_.notify_all();
  return job;
}

void JobLine::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    items_.clear();
  }
  cv_.notify_all();
}

// Queues on one host share its gate, and so its slots. Without one the queue makes its own, with
// at least one slot: a RenderSlots of 0 gives 1.
Jobs::Jobs(server::Server s, RenderRun render)
    : gate(s.host && s.host->RenderGate
               ? s.host->RenderGate
               : std::make_shared<server::gate>(std::max(1, s.host ? s.host->RenderSlots : 1))),
      S(s),
      render_(std::move(render)) {
  worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
}

Jobs::Jobs(server::Server s)
    : Jobs(s, [this](std::stop_token stop, const std::shared_ptr<Job>& job) {
        return render(std::move(stop), job);
      }) {}

// The order matters. Runs are told to stop, then the worker is woken from the gate or the line and
// joined. Only then can no new run begin, so waiting for running_ to reach 0 is final.
Jobs::~Jobs() {
  {
    std::lock_guard lock(Mu);
    for (const auto& job : List_)
      if (job->cancel) job->cancel();
  }
  worker_.request_stop();
  Queue.Close();
  worker_.join();
  std::unique_lock lock(runningMu_);
  runningCv_.wait(lock, [&] { return running_ == 0; });
}

void Jobs::work(std::stop_token stop) {
  while (auto job = Queue.Take()) {
    if (!gate->TakeUnless(stop)) return;
    {
      std::lock_guard lock(runningMu_);
      // Counted before the thread exists, so the destructor can't see 0 between the launch and the
      // run's first step.
      ++running_;
    }
    // Detached, so the worker can fetch the next job while this one renders; running_ takes the
    // place of a join.
    std::thread([this, job] {
      Run(job);
      gate->Give();
      // Under the lock, so the queue can't go before this task lets go.
      std::lock_guard lock(runningMu_);
      --running_;
      runningCv_.notify_all();
    }).detach();
  }
}

// With no check there is no error to return, so the result can be dereferenced. A closed queue
// still gives a cancelled copy.
Job Jobs::enqueue(std::shared_ptr<Job> job) { return *enqueueIf(std::move(job), nullptr); }

errs::Result<Job> Jobs::enqueueIf(std::shared_ptr<Job> job,
                                  const std::function<errs::Status(Job&)>& check) {
  Job copy;
  {
    std::lock_guard lock(Mu);
    if (closed) {
      copy = *job;
      copy.status = "cancelled";
      copy.error = "The project was closed";
      return copy;
    }
    // The check runs under the lock, so the list can't change between its answer and the job's
    // entry. A refusal uses up no number.
    if (check)
      if (errs::Status st = check(*job); !st) return st.error();
    job->id = "j" + std::to_string(++n);
    job->status.clear();
    job->To("queued");
    job->created = textfmt::NowRFC3339Nano();
    List_.push_back(job);
    copy = *job;
  }
  // Told before the worker can take it, so that "queued" is what is told.
  emit(job);
  // Sent without Mu: a full line makes this wait, and the runs that would make room need Mu.
  Queue.Send(job);
  Save();
  return copy;
}

void Jobs::Run(const std::shared_ptr<Job>& job) {
  std::stop_source src;
  {
    std::lock_guard lock(Mu);
    // StopJob, Stop or Reset may have ended the job while it stood in line, where its pointer
    // stays.
    if (job->status != "queued") return;
    job->cancel = [src]() mutable { src.request_stop(); };
    job->To("running");
  }
  emit(job);
  errs::Status st = server::EnsureTool(S, src.get_token(), "ffmpeg");
  if (st) {
    FrameBlocksMapped mapped;
    st = render_(src.get_token(), job);
  }
  // Read once, so that the status, the clean-up and the report agree. A stop that comes after this
  // leaves a finished render "done".
  const bool cancelled = src.stop_requested();
  std::string path;
  {
    std::lock_guard lock(Mu);
    if (cancelled) {
      // A stop wins over whatever error the cut-short render gave.
      job->To(job->paused ? "paused" : "cancelled");
    } else if (!st) {
      job->To("failed");
      job->error = st.error().message();
      job->hint = errs::HintOf(st.error());
    } else {
      job->To("done");
      job->progress = 1;
      job->size = sizeOf(job->path);
      path = job->path;
    }
    job->finished = textfmt::NowRFC3339Nano();
    job->cancel = nullptr;
    job->LetGo();
  }
  // Noted before "done" is told, so the file is on record by the time anyone hears of it.
  if (!path.empty() && S.host) NoteRendered(S.host->App, path);
  if (!st || cancelled) dropParts(job);
  if (S.host && !cancelled) reportOutcome(job);
  emit(job);
  Save();
}

void Jobs::reportOutcome(const std::shared_ptr<Job>& job) {
  Job ended;
  {
    std::lock_guard lock(Mu);
    ended = *job;
  }
  // The job has already let go of its timeline, so the rate comes from the live one, and stays 0
  // if that is gone.
  double fps = 0;
  if (auto e = S.Engine())
    if (auto live = e->Get(ended.timeline)) fps = live->timeline->fps;
  ReportOutcome(S.host->Near.Telemetry, ended, fps);
}

void Jobs::emit(const std::shared_ptr<Job>& job) {
  {
    std::lock_guard lock(Mu);
    Subs.Emit(*job);
  }
  Moved.Beat();
  if (S.host && S.host->Activity) S.host->Activity->Send();
}

std::pair<std::shared_ptr<JobFeed::Queue>, std::function<void()>> Jobs::Subscribe() {
  return Subs.Subscribe();
}

// Ends a queued job here; a running one is only asked to stop, and Run makes the move. An ended
// job is left as it is and still answers true.
bool Jobs::StopJob(const std::string& id) {
  auto job = Find(id);
  if (!job) return false;
  std::function<void()> cancel;
  {
    std::lock_guard lock(Mu);
    if (job->status == "queued") {
      job->To("cancelled");
      job->finished = textfmt::NowRFC3339Nano();
      job->LetGo();
    }
    cancel = job->cancel;
  }
  if (cancel) cancel();
  emit(job);
  // A running job writes the journal as it ends; a queued one ends here.
  if (!cancel) Save();
  return true;
}

void Jobs::Stop() {
  std::vector<std::shared_ptr<Job>> ended, stopped;
  {
    std::lock_guard lock(Mu);
    for (const auto& job : List_) {
      if (job->status == "queued") {
        job->To("cancelled");
        job->finished = textfmt::NowRFC3339Nano();
        job->LetGo();
        ended.push_back(job);
      }
      if (core::Rendering(job->status)) stopped.push_back(job);
      if (job->cancel) job->cancel();
    }
    // Set under the same lock as the sweep, so no job can slip in after it.
    closed = true;
  }
  // Told and journalled here: a closed project's queued jobs would come
  // back paused otherwise.
  for (const auto& job : ended) emit(job);
  // The process may end right after; a render journalled while it still ran
  // would be taken as cut short and start again at the next start.
  ended.clear();
  waitRenders(std::chrono::seconds(5));
  {
    // Runs that outlast the five seconds are moved by hand, so the journal doesn't show them as
    // rendering.
    std::lock_guard lock(Mu);
    for (const auto& job : List_)
      if (core::Rendering(job->status)) {
        job->To("cancelled");
        job->finished = textfmt::NowRFC3339Nano();
        ended.push_back(job);
      }
  }
  for (const auto& job : ended) emit(job);
  // Its run removes them too, but may not get there before the process ends.
  for (const auto& job : stopped) dropParts(job);
  Save();
}

// Looks every 50 ms and returns without saying whether the time ran out, so callers look again.
// They must not hold Mu, which the runs need to end.
void Jobs::waitRenders(std::chrono::steady_clock::duration limit) {
  using namespace std::chrono_literals;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool rendering = false;
    {
      std::lock_guard lock(Mu);
      for (const auto& job : List_) rendering = rendering || core::Rendering(job->status);
    }
    if (!rendering || std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(50ms);
  }
}

void Jobs::Pause() {
  std::vector<std::shared_ptr<Job>> moved;
  {
    std::lock_guard lock(Mu);
    for (const auto& job : List_) {
      if (job->status == "queued") {
        job->To("paused");
        moved.push_back(job);
      } else if (core::Rendering(job->status)) {
        // Run sees only a stop request; this flag makes it end as "paused" instead of "cancelled".
        job->paused = true;
        if (job->cancel) job->cancel();
      }
    }
    closed = true;
  }
  for (const auto& job : moved) emit(job);
  waitRenders(std::chrono::seconds(5));
  moved.clear();
  {
    std::lock_guard lock(Mu);
    for (const auto& job : List_)
      if (core::Rendering(job->status)) {
        job->To("paused");
        moved.push_back(job);
      }
  }
  for (const auto& job : moved) emit(job);
  Save();
}

// Paused jobs keep their id but take the timeline as it is now, with its revision. Without an
// engine they stay paused.
void Jobs::Resume() {
  auto e = S.Engine();
  if (!e) return;
  std::vector<std::shared_ptr<Job>> queued, failed;
  {
    std::lock_guard lock(Mu);
    for (const auto& job : List_) {
      if (job->status != "paused") continue;
      auto live = e->Get(job->timeline);
      if (!live) {
        job->To("failed");
        job->error = "Its timeline is gone";
        job->finished = textfmt::NowRFC3339Nano();
        failed.push_back(job);
        continue;
      }
      job->To("queued");
      job->progress = 0;
      job->error.clear();
      job->paused = false;
      job->tl = live->timeline;
      job->eng = e;
      job->rev = live->rev;
      ++job->resumed;
      queued.push_back(job);
    }
  }
  for (const auto& job : queued) {
    Queue.Send(job);
    emit(job);
  }
  for (const auto& job : failed) {
    dropParts(job);
    emit(job);
  }
  if (!queued.empty() || !failed.empty()) Save();
}

void Jobs::Reset() {
  {
    std::lock_guard lock(Mu);
    for (const auto& job : List_) {
      // Jobs still in the line outlive the list, and this status makes Run skip them.
      if (job->status == "queued") job->To("cancelled");
      if (job->cancel) job->cancel();
    }
    List_.clear();
    n = 0;
    Dir.clear();
    Project.clear();
    if (auto e = S.Engine()) {
      Project = e->Dir();
      Dir = Project + "/renders";
    }
  }
  load();
}

std::shared_ptr<Job> Jobs::Find(const std::string& id) {
  std::lock_guard lock(Mu);
  for (const auto& job : List_)
    if (job->id == id) return job;
  return nullptr;
}

// Each path may be a bare file name or a full path. Empty fields are passed over, so an empty
// entry matches no job.
bool Jobs::Made(const std::vector<std::string>& paths) {
  std::lock_guard lock(Mu);
  for (const auto& job : List_) {
    if (job->status != "done") continue;
    for (const auto& p : paths)
      if ((!job->file.empty() && job->file == p) || (!job->path.empty() && job->path == p))
        return true;
  }
  return false;
}

JobList Jobs::All() {
  JobList out;
  out.folder = S.Dir() + "/renders";
  out.presets = Presets();
  std::lock_guard lock(Mu);
  out.jobs.reserve(List_.size());
  for (auto it = List_.rbegin(); it != List_.rend(); ++it) out.jobs.push_back(**it);
  return out;
}

int64_t Jobs::Active() {
  std::lock_guard lock(Mu);
  return std::count_if(List_.begin(), List_.end(),
                       [](const auto& job) { return core::JobActive(job->status); });
}

// The furthest of the running jobs, not their average: 0.2 and 0.7 give 0.7, and none gives 0.
double Jobs::Progress() {
  std::lock_guard lock(Mu);
  double top = 0;
  for (const auto& job : List_)
    if (job->status == "running") top = std::max(top, job->progress);
  return top;
}

bool Jobs::taken(const std::string& path) {
  std::error_code ec;
  // The link itself is looked at, so even one that points nowhere takes the name.
  if (fs::exists(fs::symlink_status(path, ec))) return true;
  std::lock_guard lock(Mu);
  if (claimed_.contains(path)) return true;
  // A failed or cancelled job frees its name; a finished one keeps it, even if its file has since
  // been moved.
  return std::any_of(List_.begin(), List_.end(), [&](const auto& job) {
    return job->status != "failed" && job->status != "cancelled" && job->path == path;
  });
}

bool Jobs::writing(const std::string& path) {
  std::lock_guard lock(Mu);
  return writingHeld(path);
}

// For callers that already hold Mu. Unlike taken, it passes over finished jobs and compares with
// samePath instead of letter by letter.
bool Jobs::writingHeld(const std::string& path) const {
  if (std::any_of(claimed_.begin(), claimed_.end(),
                  [&](const std::string& name) { return samePath(name, path); }))
    return true;
  return std::any_of(List_.begin(), List_.end(), [&](const auto& job) {
    return !job->path.empty() && core::JobActive(job->status) && samePath(job->path, path);
  });
}

}  // namespace tulvo::jobs
