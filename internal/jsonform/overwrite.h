// Overwrite: makes a text in the buffer of an older one that it mostly
// repeats. Bytes copied from the last text to the place they had there are
// left as they lie wherever the last text repeated the older one's bytes
// at that place too, so that after an edit that keeps its elements' sizes
// only the bytes that changed since the older text are written again.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tulvo::jsonform {

// Where a text holds the bytes of the text before it at the same places:
// ranges [from, to), in order, apart.
using Repeats = std::vector<std::pair<std::size_t, std::size_t>>;

// What a text shares with an earlier one: numbered serial, it differs from
// text number basis only in changed, up to that one's length; basis 0 when
// no earlier one is known.
struct Lineage {
  std::uint64_t serial = 0, basis = 0;
  Repeats changed;
};

// A number no other text made in this process has.
inline std::uint64_t NextTextSerial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

class Overwrite {
 public:
  // out holds the older text, and older says where the last text repeats
  // it; with no older, out's bytes are not known and all are written.
  Overwrite(std::string& out, const Repeats* older)
      : out_(out), had_(older ? out.size() : 0), older_(older) {}

  std::size_t size() const { return at_; }

  // Bytes not known to be the last text's at this place.
  void put(std::string_view bytes) { write(bytes.data(), bytes.size()); }

  // Bytes f appends to a string: to out itself once nothing older lies
  // ahead in it.
  template <class F>
  void putWith(F&& f) {
    if (at_ == out_.size()) {
      f(out_);
      at_ = out_.size();
      return;
    }
    scratch_.clear();
    f(scratch_);
    put(scratch_);
  }

  // The last text's bytes [from, from + n).
  void copy(std::string_view last, std::size_t from, std::size_t n) {
    if (from != at_) return write(last.data() + from, n);
    const std::size_t end = at_ + n;
    if (!repeats_.empty() && repeats_.back().second == at_)
      repeats_.back().second = end;
    else if (n)
      repeats_.emplace_back(at_, end);
    while (at_ < end) {
      const auto [keepFrom, keepTo] = keptIn(end);
      write(last.data() + at_, keepFrom - at_);
      at_ = keepTo;
    }
  }

  // Ends the text: where it repeats the last one.
  Repeats end() {
    out_.resize(at_);
    return std::move(repeats_);
  }

  // Where the text may differ from the older one: below the older one's
  // end it holds the older bytes everywhere else. Ranges as in Repeats.
  Repeats changed() { return std::move(changed_); }

 private:
  // The first range in [at_, end) that out holds the last text's bytes of
  // already, or {end, end}.
  std::pair<std::size_t, std::size_t> keptIn(std::size_t end) {
    if (!older_) return {end, end};
    while (walk_ < older_->size() && (*older_)[walk_].second <= at_) ++walk_;
    if (walk_ == older_->size()) return {end, end};
    const std::size_t from = std::max(at_, (*older_)[walk_].first);
    const std::size_t to = std::min({end, (*older_)[walk_].second, had_});
    return from < to ? std::pair{from, to} : std::pair{end, end};
  }

  // Past at_, out holds the older text's bytes or nothing: none is written
  // but here.
  void write(const char* p, std::size_t n) {
    const std::size_t over = std::min(n, out_.size() - at_);
    std::memcpy(out_.data() + at_, p, over);
    out_.append(p + over, n - over);
    changedTo(at_ + n);
    at_ += n;
  }

  // [at_, to) is written.
  void changedTo(std::size_t to) {
    if (to == at_) return;
    if (!changed_.empty() && changed_.back().second == at_)
      changed_.back().second = to;
    else
      changed_.emplace_back(at_, to);
  }

  std::string& out_;
  std::size_t at_ = 0, had_;
  const Repeats* older_;
  std::size_t walk_ = 0;  // older_'s ranges before it end before at_
  Repeats repeats_;
  Repeats changed_;
  std::string scratch_;
};

}  // namespace tulvo::jsonform
