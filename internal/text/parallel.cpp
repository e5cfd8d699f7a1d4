#include "internal/text/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tulvo::text {
namespace {

thread_local int share = 0;  // 0: the whole machine

// One call of Parallel: its parts left to run and the first exception.
struct Batch {
  const std::function<void(int, int)>* fn = nullptr;
  std::mutex mu;
  std::condition_variable done;
  int left = 0;
  int share = 0;  // the caller's, for the parts' own calls
  std::exception_ptr failed;
};

struct Part {
  Batch* batch = nullptr;
  int lo = 0, hi = 0;
};

// Worker threads kept for the life of the process: starting threads for
// every pass over a frame would cost more than many passes themselves.
// A caller waiting for its parts runs those still queued itself, so a part
// that calls Parallel again never waits on workers that all wait in turn,
// and no caller is held up by another caller's parts.
class Pool {
 public:
  explicit Pool(int threads) {
    for (int i = 0; i < threads; i++) std::thread([this] { work(); }).detach();
  }

  void run(const std::vector<std::pair<int, int>>& parts, const std::function<void(int, int)>& fn) {
    Batch batch;
    batch.fn = &fn;
    batch.left = int(parts.size());
    batch.share = share;
    {
      std::lock_guard lock(mu_);
      for (size_t i = 1; i < parts.size(); i++)
        queue_.push_back(Part{&batch, parts[i].first, parts[i].second});
    }
    wake_.notify_all();
    runPart(Part{&batch, parts[0].first, parts[0].second});
    for (;;) {
      {
        std::lock_guard lock(batch.mu);
        if (batch.left == 0) break;
      }
      std::optional<Part> next = take(&batch);
      if (next) {
        runPart(*next);
        continue;
      }
      std::unique_lock lock(batch.mu);
      batch.done.wait(lock, [&] { return batch.left == 0; });
      break;
    }
    if (batch.failed) std::rethrow_exception(batch.failed);
  }

 private:
  std::optional<Part> take(const Batch* batch) {
    std::lock_guard lock(mu_);
    auto it =
        std::find_if(queue_.begin(), queue_.end(), [&](const Part& p) { return p.batch == batch; });
    if (it == queue_.end()) return std::nullopt;
    Part p = *it;
    queue_.erase(it);
    return p;
  }

  static void runPart(const Part& p) {
    std::exception_ptr failed;
    const int was = std::exchange(share, p.batch->share);
    try {
      (*p.batch->fn)(p.lo, p.hi);
    } catch (...) {
      failed = std::current_exception();
    }
    share = was;
    std::lock_guard lock(p.batch->mu);
    if (failed && !p.batch->failed) p.batch->failed = failed;
    if (--p.batch->left == 0) p.batch->done.notify_all();
  }

  void work() {
    for (;;) {
      Part p;
      {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [&] { return !queue_.empty(); });
        p = queue_.front();
        queue_.pop_front();
      }
      runPart(p);
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Part> queue_;
};

// Never destroyed: a part may still run on a worker while the process ends.
Pool& pool() {
  static Pool* p = new Pool(Procs() - 1);
  return *p;
}

}  // namespace

int Procs() {
  static const int n = std::max(1, int(std::thread::hardware_concurrency()));
  return n;
}

std::vector<std::pair<int, int>> SplitRange(int n, int procs) {
  int k = std::min(procs, std::max(n / 16, 1));
  if (k < 2) return {{0, n}};
  std::vector<std::pair<int, int>> parts;
  parts.reserve(k);
  for (int i = 0; i < k; i++)
    parts.emplace_back(int(int64_t(n) * i / k), int(int64_t(n) * (i + 1) / k));
  return parts;
}

void Parallel(int n, const std::function<void(int lo, int hi)>& fn) {
  auto parts = SplitRange(n, Share());
  if (parts.size() < 2) {
    fn(parts[0].first, parts[0].second);
    return;
  }
  pool().run(parts, fn);
}

void Claiming(int n, const std::function<void(const std::function<int()>&)>& work) {
  if (n <= 0) return;
  std::atomic<int> taken{0};
  const std::function<int()> next = [&] {
    const int i = taken.fetch_add(1, std::memory_order_relaxed);
    return i < n ? i : -1;
  };
  // Parallel gives a part, so a worker, to every 16 of its range.
  Parallel(16 * std::min(n, Share()), [&](int, int) { work(next); });
}

int Share() { return share > 0 ? std::min(share, Procs()) : Procs(); }

CoreShare::CoreShare(int procs) : was_(std::exchange(share, std::max(procs, 1))) {}

CoreShare::~CoreShare() { share = was_; }

}  // namespace tulvo::text
