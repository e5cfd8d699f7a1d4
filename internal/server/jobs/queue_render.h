// A render request as the page and the deliver ops send it, and the checks
// that turn it into a queued job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "internal/deliver/settings.h"
#include "internal/jsonform/record.h"

namespace tulvo::jobs {

struct RenderAsk {
  std::string kind;  // accepted, not used
  std::string timeline;
  std::string preset;  // a current or an old name
  int64_t from = 0;    // below 1 means 0
  int64_t to = 0;      // 0 or less, or beyond the end, means the timeline's end
  std::string path;    // empty: a name in the renders folder when it runs
  std::optional<deliver::Deliver> deliver;
  std::string thread;  // the agent thread asking
  bool overwrite = false;
  bool free_name = false;

  static constexpr auto fields() {
    using namespace jsonform;
    using A = RenderAsk;
    return std::tuple{field("kind", &A::kind),
                      field("timeline", &A::timeline),
                      field("preset", &A::preset),
                      field("from", &A::from),
                      field("to", &A::to),
                      field("path", &A::path),
                      field("deliver", &A::deliver),
                      field("thread", &A::thread),
                      field("overwrite", &A::overwrite),
                      field("free_name", &A::free_name)};
  }
};

// A frame size rounded to the nearest even number, halves away from zero,
// and never below 2.
int64_t EvenSize(double size);

}  // namespace tulvo::jobs
