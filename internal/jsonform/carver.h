// Fresh records a reader makes, carved in turn from runs of the heap: one
// heap call for many records, and the records of one read side by side.
// Each piece is headed by the run it lies in (null for a piece on the heap
// alone), so that it is freed by itself, from any thread, and the run goes
// back to the heap with the last of its pieces. A run so holds at most the
// memory of what one read made.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tulvo::jsonform::detail {

#if defined(__x86_64__)
// Whether the processor has PREFETCHW; false until set at start, which only
// leaves the plain prefetch.
inline const bool hasPrefetchW = [] {
  unsigned a, b, c, d;
  return __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && (c & bit_PRFCHW) != 0;
}();
#endif

struct Block {
  static constexpr std::size_t kBytes = 96 << 10;  // under glibc's mmap threshold
  // The carver's bias while it carves, less the pieces carved, plus each
  // piece still live.
  std::atomic<std::size_t> held;
};

// One reader's carving, one block at a time.
class Carver {
 public:
  // Pieces are aligned to this.
  static constexpr std::size_t kAlign = sizeof(Block*);

  Carver() = default;
  Carver(const Carver&) = delete;
  Carver& operator=(const Carver&) = delete;
  ~Carver() { leave(); }

  // Own: the read's records are more than kOwnFrom (ownsAhead).
  template <bool Own = false>
  void* carve(std::size_t bytes) {
    const std::size_t need = sizeof(Block*) + ((bytes + kAlign - 1) & ~(kAlign - 1));
    if (!block_ || used_ + need > Block::kBytes) {
      leave();
      block_ = new (::operator new(Block::kBytes)) Block{{kBias}};
      used_ = sizeof(Block);
      carved_ = 0;
    }
    auto* at = reinterpret_cast<unsigned char*>(block_) + used_;
    writeAhead<Own>(used_ + kAhead, need);
    used_ += need;
    ++carved_;
    *reinterpret_cast<Block**>(at) = block_;
    return at + sizeof(Block*);
  }

  // Whether a read that carves this many bytes of records carves them
  // with Own: records past kOwnFrom outgrow what the caches keep from the
  // last read, so their lines are asked for to own at once, where the
  // processor can; a smaller read finds them still cached, where the plain
  // prefetch measured faster.
  static constexpr std::size_t kOwnFrom = std::size_t{8} << 20;
  static bool ownsAhead(std::size_t bytes) {
#if defined(__x86_64__)
    return hasPrefetchW && bytes >= kOwnFrom;
#else
    return false;
#endif
  }

  // A piece on the heap alone, freed by release as a carved one is.
  static void* alone(std::size_t bytes) {
    auto* at = static_cast<unsigned char*>(::operator new(sizeof(Block*) + bytes));
    *reinterpret_cast<Block**>(at) = nullptr;
    return at + sizeof(Block*);
  }

  static void release(void* piece) {
    Block** head = static_cast<Block**>(piece) - 1;
    if (*head)
      drop(*head, 1);
    else
      ::operator delete(head);
  }

 private:
  static constexpr std::size_t kBias = std::size_t{1} << 62;
  // A read writes its fresh records into memory the cache does not hold:
  // the pieces this far ahead are asked for, to be written, while the
  // walk fills those before them.
  static constexpr std::size_t kAhead = 4096, kLine = 64;

  // For the baseline x86-64 target the compiler turns a prefetch to write
  // into a plain read's, and the store then asks for the line again, to
  // own it; with Own, PREFETCHW asks to own it at once.
  template <bool Own>
  void writeAhead(std::size_t from, std::size_t bytes) const {
    const std::size_t to = std::min(from + bytes, Block::kBytes);
    const auto* base = reinterpret_cast<const unsigned char*>(block_);
#if defined(__x86_64__)
    if constexpr (Own) {
      for (std::size_t line = from & ~(kLine - 1); line < to; line += kLine)
        asm volatile("prefetchw (%0)" : : "r"(base + line));
      return;
    }
#endif
    for (std::size_t line = from & ~(kLine - 1); line < to; line += kLine)
      __builtin_prefetch(base + line, 1);
  }

  static void drop(Block* b, std::size_t n) {
    if (b->held.fetch_sub(n, std::memory_order_acq_rel) == n) {
      b->~Block();
      ::operator delete(b);
    }
  }
  // The carver's hold ends; the pieces it carved hold the block from here.
  void leave() {
    if (block_) drop(block_, kBias - carved_);
    block_ = nullptr;
  }

  Block* block_ = nullptr;
  std::size_t used_ = 0;
  std::size_t carved_ = 0;
};

// A shared pointer's allocator for pieces carved; freeing needs only the
// piece.
template <class T, bool Own = false>
struct CarvedAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = CarvedAllocator<U, Own>;
  };
  Carver* carver;

  explicit CarvedAllocator(Carver* c) : carver(c) {}
  template <class U>
  CarvedAllocator(const CarvedAllocator<U, Own>& o) : carver(o.carver) {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= Carver::kAlign && sizeof(T) < Block::kBytes / 8);
    return static_cast<T*>(carver->template carve<Own>(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) { Carver::release(p); }
  template <class U>
  bool operator==(const CarvedAllocator<U, Own>& o) const {
    return carver == o.carver;
  }
};

// The carver of the read running on this thread, null when none runs.
inline thread_local Carver* threadCarver = nullptr;

// Makes a read's carver the thread's while it lives.
class CarvingHere {
 public:
  explicit CarvingHere(Carver& c) : was_(threadCarver) { threadCarver = &c; }
  CarvingHere(const CarvingHere&) = delete;
  CarvingHere& operator=(const CarvingHere&) = delete;
  ~CarvingHere() { threadCarver = was_; }

 private:
  Carver* was_;
};

}  // namespace tulvo::jsonform::detail

namespace tulvo::jsonform {

// An allocator for a record's map nodes, which the reader cannot reach to
// carve itself: carved from the read running on the thread, alone on the
// heap otherwise. It holds nothing, so any two are equal and containers
// move and swap as with std::allocator.
template <class T>
struct ReadCarved {
  using value_type = T;

  ReadCarved() = default;
  template <class U>
  ReadCarved(const ReadCarved<U>&) {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= detail::Carver::kAlign && sizeof(T) < detail::Block::kBytes / 8);
    const std::size_t bytes = n * sizeof(T);
    if (detail::threadCarver && n == 1) return static_cast<T*>(detail::threadCarver->carve(bytes));
    return static_cast<T*>(detail::Carver::alone(bytes));
  }
  void deallocate(T* p, std::size_t) { detail::Carver::release(p); }
  template <class U>
  bool operator==(const ReadCarved<U>&) const {
    return true;
  }
};

}  // namespace tulvo::jsonform
