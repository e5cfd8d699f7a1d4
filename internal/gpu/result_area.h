// A caller's own place in the GPU helper's shared file for its frames'
// canvases: the helper draws each frame there and the caller reads it in
// place, without copying tens of megabytes out, until its next frame into
// the same area. While the area lives no other request writes there, and
// the mapping it is read through stays even when the file is mapped anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace tulvo::gpu {

// [place, end) of the shared file.
using Range = std::pair<std::uint64_t, std::uint64_t>;

// The ranges that live areas hold, which requests place nothing in.
class Areas {
 public:
  std::vector<Range> Held();  // sorted
  void Hold(Range r);
  void Free(std::uint64_t place);

 private:
  std::mutex mu_;
  std::map<std::uint64_t, std::uint64_t> held_;  // place → end
};

// The first place from `from` on, a multiple of step, where size bytes
// meet none of the held ranges (sorted, disjoint).
std::uint64_t FreePlace(std::span<const Range> held, std::uint64_t from, std::uint64_t size,
                        std::uint64_t step);

class ResultArea {
 public:
  ResultArea() = default;
  ResultArea(ResultArea&&) = default;
  ResultArea& operator=(ResultArea&& o) noexcept;
  ~ResultArea() { release(); }

  // The canvas of the last frame drawn here, w × h × 3 floats; empty
  // before one.
  std::span<float> Canvas() const;

 private:
  friend class Engine;
  void release();

  std::shared_ptr<Areas> areas_;     // the engine's, while a range is held
  std::shared_ptr<std::byte> base_;  // the mapping the canvas is read through
  Range range_;
  std::size_t floats_ = 0;
};

}  // namespace tulvo::gpu
