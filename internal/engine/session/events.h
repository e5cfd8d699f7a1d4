// The change notices an engine sends its subscribers, and the queue each
// subscriber reads them from.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "internal/jsonform/record.h"

namespace tulvo::engine {

struct Event {
  std::string type;  // "timeline", "timelines", "project", "proposal", "warning"
  std::string proposal;
  std::string timeline;
  int64_t rev = 0;
  std::string by;
  std::string label;
  std::string error;

  bool operator==(const Event&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using E = Event;
    return std::tuple{
        field("type", &E::type),
        omitEmpty("proposal", &E::proposal),
        omitEmpty("timeline", &E::timeline),
        omitEmpty("rev", &E::rev),
        omitEmpty("by", &E::by),
        omitEmpty("label", &E::label),
        omitEmpty("error", &E::error),
    };
  }
};

// A bounded queue of events with one writer side that never waits and a
// reader side that may. Once closed, a reader gets what is left and then
// the end.
class Queue {
 public:
  static constexpr std::size_t kSize = 64;

  Queue() = default;
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;
  ~Queue();

  // Puts the event in unless the queue is full or closed; never waits.
  bool TrySend(const Event& e);
  void Close();

  // The next event, waiting for one; none once the queue is closed and
  // empty.
  std::optional<Event> Next();
  // The next event if one is waiting.
  std::optional<Event> TryNext();
  // The next event, waiting at most the given time.
  std::optional<Event> NextFor(std::chrono::milliseconds wait);
  bool Closed() const;
  // Called after each event put in, outside the queue's lock.
  void OnSend(std::function<void()> sent);

 private:
  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Event> events_;
  bool closed_ = false;
  std::function<void()> sent_;
};

}  // namespace tulvo::engine
