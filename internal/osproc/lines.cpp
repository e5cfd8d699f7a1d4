/*
 * Text without a line feed gathers in pending_ across calls to Take, until a line feed or End
 * hands it over.
 */
#include "internal/osproc/lines.h"

namespace tulvo::osproc {

Lines::Lines(std::size_t cap, std::function<void(std::string_view)> line,
             std::function<void()> overlong)
    : cap_(cap), line_(std::move(line)), onOverlong_(std::move(overlong)) {
  // At most 1 MiB up front, however large the cap.
  pending_.reserve(std::min<std::size_t>(cap, std::size_t{1} << 20));
}

void Lines::Take(std::string_view block) {
  if (overlong_) return;
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    if (end == std::string_view::npos) {
      pending_.append(block);
      break;
    }
    pending_.append(block.substr(0, end));
    // The view points into pending_, which is cleared next: the callback must copy what it keeps.
    line_(pending_);
    pending_.clear();
    block.remove_prefix(end + 1);
  }
  if (pending_.size() > cap_) {
    overlong_ = true;
    pending_.clear();
    onOverlong_();
  }
}

void Lines::End() {
  if (overlong_ || pending_.empty()) return;
  line_(pending_);
  pending_.clear();
}

}  // namespace tulvo::osproc
