#include "internal/server/jobs/compose_frames.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "internal/server/picture/comp.h"
#include "internal/server/picture/shared_reads.h"
#include "internal/text/parallel.h"

namespace tulvo::jobs {

namespace {

using Buffer = std::vector<uint8_t>;

errs::Error cancelled() { return errs::Error(errs::Kind::cancelled, "context canceled"); }

// A queue with room for cap items that its writer closes once it is done.
template <class T>
class Chan {
 public:
  explicit Chan(size_t cap) : cap_(std::max<size_t>(cap, 1)) {}

  // Waits while the queue is full; false when the stop came first.
  bool Put(T v, std::stop_token stop) {
    std::unique_lock lock(mu_);
    if (!cv_.wait(lock, stop, [&] { return q_.size() < cap_; })) return false;
    q_.push_back(std::move(v));
    cv_.notify_all();
    return true;
  }
  // The next item, waiting for one; none once closed and empty.
  std::optional<T> Take() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !q_.empty() || closed_; });
    if (q_.empty()) return std::nullopt;
    T v = std::move(q_.front());
    q_.pop_front();
    cv_.notify_all();
    return v;
  }
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  size_t cap_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<T> q_;
  bool closed_ = false;
};

// Spare frame buffers, so frames reuse them instead of each making its own.
class Pool {
 public:
  Pool(size_t cap, size_t bytes) : cap_(cap), bytes_(bytes) {}
  // A spare buffer when one is ready, else a new one.
  Buffer Take() {
    {
      std::lock_guard lock(mu_);
      if (!spare_.empty()) {
        Buffer b = std::move(spare_.back());
        spare_.pop_back();
        return b;
      }
    }
    return Buffer(bytes_);
  }
  // A full pool drops the buffer.
  void Offer(Buffer b) {
    std::lock_guard lock(mu_);
    if (spare_.size() < cap_) spare_.push_back(std::move(b));
  }

 private:
  size_t cap_, bytes_;
  std::mutex mu_;
  std::vector<Buffer> spare_;
};

// Counts the tasks still running and lets one wait for none.
class Running {
 public:
  void Add() {
    std::lock_guard lock(mu_);
    ++n_;
  }
  void Done() {
    std::lock_guard lock(mu_);
    if (--n_ == 0) cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return n_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
};

// Free slots for workers.
class Slots {
 public:
  explicit Slots(int n) : free_(n) {}
  // False when the stop came first.
  bool Acquire(std::stop_token stop) {
    std::unique_lock lock(mu_);
    if (!cv_.wait(lock, stop, [&] { return free_ > 0; })) return false;
    --free_;
    return true;
  }
  void Release() {
    std::lock_guard lock(mu_);
    ++free_;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  int free_;
};

// One stretch handed to a worker: the frames it drew, waiting for the
// sink, and the error that stopped it.
struct Part {
  Part(int64_t a, int64_t b, size_t room) : from(a), to(b), frames(room) {}
  int64_t from, to;
  Chan<Buffer> frames;
  std::optional<errs::Error> err;  // set before frames is closed
};

// The frames each of n workers draws in a row. A clip read once holds
// each worker's stretch waiting for it, so with longer stretches eight
// workers would pass the shared budget and decode full-size clips eight
// times over.
int64_t turnFrames(int n) { return std::max<int64_t>(1, kPartFrames / std::max(n, 1)); }

// What the tasks of one production share; they hold it until they end.
struct Production {
  Production(int n, size_t bytes, int64_t first, int64_t end)
      : len(turnFrames(n)),
        pool(size_t(2 * n + 2), bytes),
        slots(n),
        parts(size_t(n + 1)),
        reads(std::make_shared<picture::SharedReads>(
            child.get_token(), picture::Turns{.First = first, .Len = len, .Every = n}, end,
            kSharedBytes)) {
    // A worker is handed at most the n parts that hold slots.
    for (int i = 0; i < n; ++i) turns.push_back(std::make_unique<Chan<std::shared_ptr<Part>>>(n));
  }
  const int64_t len;  // the frames of one part
  Pool pool;
  Slots slots;
  Chan<std::shared_ptr<Part>> parts;
  // Worker i draws parts i, i + n, i + 2n, ... in turn.
  std::vector<std::unique_ptr<Chan<std::shared_ptr<Part>>>> turns;
  std::stop_source child;
  // The clips the workers' compositors read once between them.
  std::shared_ptr<picture::SharedReads> reads;
  Running running;
};

errs::Status composeOne(std::stop_token stop, const server::Server& s,
                        std::shared_ptr<engine::Engine> e,
                        std::shared_ptr<const engine::Timeline> t, const Plan& plan, int64_t first,
                        int64_t end, const picture::CompOpts& o, const FrameSink& sink) {
  // Closed on every way out by its destructor.
  std::unique_ptr<picture::Comp> comp = picture::NewComp(s, std::move(e), std::move(t), o);
  comp->Pack = plan.gpuPack();
  plan.straightInto(*comp);
  Buffer buf(plan.FrameBytes(o.W, o.H));
  for (int64_t f = first; f < end; ++f) {
    if (stop.stop_requested()) return cancelled();
    if (errs::Status st = plan.drawFrame(*comp, stop, f, buf); !st) return st;
    if (errs::Status st = sink(f, buf); !st) return st;
  }
  return {};
}

// Draws the frames of one part; false when it stopped short.
bool drawPart(Production& p, int i, Part& part, picture::Comp& comp, const Plan& plan,
              std::stop_token stop) {
  for (int64_t f = part.from; f < part.to; ++f) {
    if (stop.stop_requested()) return false;
    // The shared readings let go of this worker's frames before f.
    p.reads->Drawing(i, f);
    Buffer buf = p.pool.Take();
    if (errs::Status st = plan.drawFrame(comp, stop, f, buf); !st) {
      part.err = st.error();
      p.pool.Offer(std::move(buf));
      return false;
    }
    if (!part.frames.Put(std::move(buf), stop)) return false;
  }
  return true;
}

// Worker i: draws its turns of the range with one compositor kept from
// part to part, so that its decoders read on over the other workers'
// frames instead of seeking afresh at every part.
void work(Production& p, int i, int n, int64_t first, const server::Server& s,
          std::shared_ptr<engine::Engine> e, std::shared_ptr<const engine::Timeline> t,
          const Plan& plan, picture::CompOpts o) {
  const std::stop_token stop = p.child.get_token();
  // The n compositors share the machine's cores between them rather than
  // each spreading its rows over all of them.
  const text::CoreShare share((text::Procs() + n - 1) / n);
  Chan<std::shared_ptr<Part>>& mine = *p.turns[size_t(i)];
  o.Only = picture::Turns{.First = first, .Len = p.len, .Every = n, .At = i};
  o.Shared = p.reads;
  std::unique_ptr<picture::Comp> comp;
  bool failed = false;
  // Every part handed over is closed, also after a stop, so the consumer
  // never waits on one; the producer closes the turns once it stops.
  while (std::optional<std::shared_ptr<Part>> part = mine.Take()) {
    Part& now = **part;
    // After a failure the parts left are closed undrawn: the production
    // ends at the failed one before it reaches them.
    if (!failed) {
      if (!comp) {
        comp = picture::NewComp(s, e, t, o);
        comp->Pack = plan.gpuPack();
        plan.straightInto(*comp);
      }
      failed = !drawPart(p, i, now, *comp, plan, stop) && now.err;
      if (failed) comp.reset();
    }
    now.frames.Close();
    p.slots.Release();
  }
  comp.reset();
  p.reads->Done(i);
}

}  // namespace

errs::Status composeFrames(std::stop_token stop, const server::Server& s,
                           std::shared_ptr<engine::Engine> e,
                           std::shared_ptr<const engine::Timeline> t, const Plan& plan,
                           int64_t first, int64_t end, int n, const picture::CompOpts& o,
                           const FrameSink& sink) {
  if (n <= 1)
    return composeOne(std::move(stop), s, std::move(e), std::move(t), plan, first, end, o, sink);

  const size_t bytes = plan.FrameBytes(o.W, o.H);
  auto p = std::make_shared<Production>(n, bytes, first, end);
  const size_t room = size_t(std::min<size_t>(
      size_t(p->len), std::max<size_t>(1, kPartBytes / std::max<size_t>(bytes, 1))));
  std::stop_callback parent(stop, [p] { p->child.request_stop(); });

  // The tasks hold their own copies of what they read, so none outlives
  // what it points at.
  auto plan_ = std::make_shared<const Plan>(plan);
  auto opts = std::make_shared<const picture::CompOpts>(o);
  const server::Server srv = s;
  // Each task lets go of the engine and the timeline before it counts
  // itself done, so none is dropped on a task after the production.
  for (int i = 0; i < n; ++i) {
    p->running.Add();
    std::thread([p, i, n, first, srv, e, t, plan_, opts]() mutable {
      work(*p, i, n, first, srv, std::move(e), std::move(t), *plan_, *opts);
      plan_.reset();
      opts.reset();
      p->running.Done();
    }).detach();
  }
  p->running.Add();
  std::thread([p, first, end, room, n]() mutable {
    const std::stop_token child = p->child.get_token();
    for (int64_t a = first, i = 0; a < end; a += p->len, ++i) {
      if (!p->slots.Acquire(child)) break;
      auto part = std::make_shared<Part>(a, std::min(a + p->len, end), room);
      if (!p->parts.Put(part, child)) {
        p->slots.Release();
        break;
      }
      if (!p->turns[size_t(i % n)]->Put(part, child)) {
        part->frames.Close();
        p->slots.Release();
        break;
      }
    }
    p->parts.Close();
    for (auto& turn : p->turns) turn->Close();
    p->running.Done();
  }).detach();

  errs::Status result;
  int64_t f = first;
  for (;;) {
    std::optional<std::shared_ptr<Part>> part = p->parts.Take();
    if (!part) {
      if (stop.stop_requested() || f < end) result = cancelled();
      break;
    }
    while (std::optional<Buffer> buf = (*part)->frames.Take()) {
      // Frames drawn before a stop are not handed on after it.
      if (stop.stop_requested()) {
        result = cancelled();
        break;
      }
      if (errs::Status st = sink(f, *buf); !st) {
        result = st;
        break;
      }
      p->pool.Offer(std::move(*buf));
      ++f;
    }
    if (!result) break;
    if ((*part)->err) {
      result = *(*part)->err;
      break;
    }
    // A worker stopped short without an error: the production was stopped.
    if (f < (*part)->to) {
      result = cancelled();
      break;
    }
  }
  p->child.request_stop();
  p->running.Wait();
  // Their processes end with the production.
  p->reads->Close();
  return result;
}

}  // namespace tulvo::jobs
