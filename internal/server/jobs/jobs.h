// A project's render queue: its jobs, oldest first, a worker that starts
// them in order as the host's render slots come free, the subscribers told
// of every change, and the journal cache/jobs.json through which they
// outlive a restart of the backend.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/http/fanout.h"
#include "internal/server/http/pulse.h"

#include "internal/server/host/host.h"
#include "internal/server/jobs/asker.h"
#include "internal/server/jobs/job.h"
#include "internal/server/jobs/presets.h"
#include "internal/server/jobs/sound_graph.h"

namespace tulvo::jobs {

// The job references waiting for the worker, first in first out. A send
// waits while the line is full; after Close sends are dropped and Take
// answers none.
class JobLine {
 public:
  static constexpr std::size_t kRoom = 256;
  void Send(std::shared_ptr<Job> job);
  std::shared_ptr<Job> Take();
  void Close();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Job>> items_;
  bool closed_ = false;
};

// The subscribers' queues: 64 copies each; a full one loses the change and
// is marked for a resync.
using JobFeed = server::fanout<Job, 64>;

struct RenderAsk;

// The answer of GET /api/jobs.
struct JobList {
  std::string folder;     // the project's renders folder
  std::vector<Job> jobs;  // newest first
  std::vector<Preset> presets;

  static constexpr auto fields() {
    using namespace jsonform;
    using L = JobList;
    return std::tuple{field("folder", &L::folder), field("jobs", &L::jobs),
                      field("presets", &L::presets)};
  }
};

// The sound graph's effect slots for a project's engine, as the audio
// effects above this package fill them.
using EffectsFor =
    std::function<SoundEffects(const server::Server&, std::shared_ptr<engine::Engine>)>;

// Draws and encodes one job's file, ending early once the stop is asked.
using RenderRun = std::function<errs::Status(std::stop_token, const std::shared_ptr<Job>&)>;

class Jobs {
 public:
  // Starts the worker; jobs run on the host's render gate (one of their
  // own, of the render-slots size, without it), each made by render.
  Jobs(server::Server s, RenderRun render);
  // The same with this backend's own render run, Jobs::render.
  explicit Jobs(server::Server s);
  // Ends the worker and waits for the jobs it started.
  ~Jobs();
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;

  std::shared_ptr<server::gate> gate;
  server::Server S;
  // Guards the list, the counter, Dir, Project, closed and every job's
  // fields.
  std::mutex Mu;
  std::vector<std::shared_ptr<Job>> List_;
  int64_t n = 0;        // the highest job number used
  std::string Dir;      // the project's renders folder
  std::string Project;  // the project folder; empty: nothing is journalled
  bool closed = false;  // no new job is taken
  JobLine Queue;
  JobFeed Subs;
  // Beats after every change of any job.
  server::Pulse Moved;
  // The effects every render and loudness read asks the sound graph with;
  // set by the project's services before any job runs. Empty, a sound that
  // needs an effect fails its render by name.
  EffectsFor Effects;

  // Checks the request and queues its job: a copy of the job as queued, or
  // a refusal whose kind gives its HTTP status. A render that an agent run,
  // a script or a plug-in asks for writes only inside the project.
  errs::Result<Job> QueueRender(const RenderAsk& ask, Asker who = Asker::app);
  // Lists the job as queued and hands it to the worker: a copy of it, or
  // a cancelled copy, neither listed nor run, once the queue is closed.
  Job enqueue(std::shared_ptr<Job> job);
  // The same once check, called under Mu with the job just before it is
  // listed, lets it; its error lists nothing.
  errs::Result<Job> enqueueIf(std::shared_ptr<Job> job,
                              const std::function<errs::Status(Job&)>& check);
  // Runs one job; only the worker calls it.
  void Run(const std::shared_ptr<Job>& job);
  // Cancels the job: whether there is one with that id.
  bool StopJob(const std::string& id);
  // The project closes: queued jobs are cancelled, running ones stopped
  // (they end cancelled, waited for up to 5 s, their temporary files gone)
  // and no new job is taken; the journal holds none of them active.
  void Stop();
  // A restart or an update: every active job ends paused, to be queued
  // again at the next start, and the journal is written.
  void Pause();
  // Queues the paused jobs again on their timelines as they are now; a job
  // whose timeline is gone fails.
  void Resume();

  // A queue of copies of every change from now on, and the call that takes
  // it off (the queue stays readable).
  std::pair<std::shared_ptr<JobFeed::Queue>, std::function<void()>> Subscribe();

  // A project opened: cancels what the last one had queued or running,
  // binds the queue to the open project and reads its journal.
  void Reset();
  // Writes the journal, one write at a time.
  void Save();
  // The job itself (its fields are read under Mu), or none.
  std::shared_ptr<Job> Find(const std::string& id);
  // Whether a done job's file or path is one of the paths (as text).
  bool Made(const std::vector<std::string>& paths);
  // Copies of the jobs, newest first, with the presets and the renders
  // folder.
  JobList All();
  // How many jobs are queued, running or checking.
  int64_t Active();
  // The highest progress among running jobs; 0 when none runs.
  double Progress();

  // Whether a new render may not take the name: something is there, or a
  // listed job neither failed nor cancelled has exactly that path. Takes Mu.
  bool taken(const std::string& path);
  // Whether an active job writes to that file, or a render without a path
  // holds it as its name. Takes Mu.
  bool writing(const std::string& path);
  // The same with Mu held.
  bool writingHeld(const std::string& path) const;

  // The journal's path; empty without a project.
  std::string Journal();

  // Makes the job's file (render_run.cpp): the plan, the frames drawn in
  // order into FFmpeg with the timeline's sound, brought to the asked
  // loudness, a temporary file put in place when whole, then measured. A
  // stop kills FFmpeg and ends it with the stop's error.
  errs::Status render(std::stop_token stop, const std::shared_ptr<Job>& job);
  // The loudness filter that brings the timeline's mix over [from, to) to
  // target LUFS under the true-peak ceiling, from a first pass over it;
  // empty for silence.
  errs::Result<std::string> measureLoudness(std::stop_token stop,
                                            std::shared_ptr<const engine::Timeline> t,
                                            std::shared_ptr<engine::Engine> e, int64_t from,
                                            int64_t to, bool full, double target, double ceiling);

 private:
  // Tells the subscribers, the waiters and the activity feed of a change;
  // called without Mu.
  void emit(const std::shared_ptr<Job>& job);
  // Tells the host's telemetry client how a job that ended went.
  void reportOutcome(const std::shared_ptr<Job>& job);
  void work(std::stop_token stop);
  // Waits, at most the limit, until no job renders.
  void waitRenders(std::chrono::steady_clock::duration limit);
  void load();
  // Whether a done job's file may be served and opened: inside the
  // project folder, or listed by the backend's own record of its renders.
  bool trusted(const std::string& path) const;
  // Removes what a run of the job cut short left: its temporary files.
  void dropParts(const std::shared_ptr<Job>& job);
  // The output name a render without a path takes, held for it until
  // let go so that a render beside it can't take it too; a sequence's
  // name is taken while its folder is.
  errs::Result<std::string> claimName(const Job& job, const std::string& kind,
                                      const std::string& ext, bool seq);
  void letGo(const std::string& path);
  SoundEffects effectsOf(std::shared_ptr<engine::Engine> e) const;

  std::mutex saving_;
  std::set<std::string> claimed_;  // under Mu
  RenderRun render_;
  std::mutex runningMu_;
  std::condition_variable runningCv_;
  int running_ = 0;  // jobs started by the worker and not yet ended
  std::jthread worker_;
};

}  // namespace tulvo::jobs
