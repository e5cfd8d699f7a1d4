#include "internal/lag/lag.h"

#include <mutex>
#include <unordered_set>

namespace tulvo::lag {
namespace {

struct Missed {
  std::mutex mu;
  std::unordered_set<const void*> queues;
};

// One set for the whole process, made on first use so that queues in
// static storage can use it too.
Missed& missed() {
  static Missed* m = new Missed;
  return *m;
}

}  // namespace

void Mark(const void* queue) {
  Missed& m = missed();
  std::lock_guard lock(m.mu);
  m.queues.insert(queue);
}

bool Take(std::span<const void* const> queues) {
  Missed& m = missed();
  std::lock_guard lock(m.mu);
  bool any = false;
  for (const void* q : queues) any = m.queues.erase(q) > 0 || any;
  return any;
}

bool Take(std::initializer_list<const void*> queues) {
  return Take(std::span<const void* const>(queues.begin(), queues.size()));
}

void Forget(const void* queue) {
  Missed& m = missed();
  std::lock_guard lock(m.mu);
  m.queues.erase(queue);
}

}  // namespace tulvo::lag
