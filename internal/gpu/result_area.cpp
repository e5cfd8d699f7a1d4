/*
 * Tracks which ranges of the shared file are taken and finds room between them. A mutex guards the
 * set, and Held returns a copy, so a caller can search it without the lock. An area gives its
 * range back when destroyed or assigned over.
 */
#include "internal/gpu/result_area.h"

namespace tulvo::gpu {

std::vector<Range> Areas::Held() {
  std::lock_guard lock(mu_);
  return {held_.begin(), held_.end()};
}

void Areas::Hold(Range r) {
  std::lock_guard lock(mu_);
  held_.insert(r);
}

void Areas::Free(std::uint64_t place) {
  std::lock_guard lock(mu_);
  held_.erase(place);
}

std::uint64_t FreePlace(std::span<const Range> held, std::uint64_t from, std::uint64_t size,
                        std::uint64_t step) {
  // With step and size 64, held ranges [0, 100) and [128, 200) push place from 0 to 128, then 256.
  std::uint64_t place = (from + step - 1) / step * step;
  // Sorted: a range met moves the place past it, and none before it can meet it again.
  for (const auto& [a, b] : held)
    if (a < place + size && place < b) place = (b + step - 1) / step * step;
  return place;
}

ResultArea& ResultArea::operator=(ResultArea&& o) noexcept {
  if (this != &o) {
    release();
    areas_ = std::move(o.areas_);
    base_ = std::move(o.base_);
    range_ = o.range_;
    floats_ = o.floats_;
  }
  return *this;
}

std::span<float> ResultArea::Canvas() const {
  if (!base_ || floats_ == 0) return {};
  return {reinterpret_cast<float*>(base_.get() + range_.first), floats_};
}

void ResultArea::release() {
  if (areas_) areas_->Free(range_.first);
  areas_.reset();
  base_.reset();
  floats_ = 0;
}

}  // namespace tulvo::gpu
