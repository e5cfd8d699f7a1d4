// ElementBytes<T>: the bytes, compact and laid out, of the elements of a
// record's SharedList<T> members as the record was last encoded, so that
// encoding a later revision of it, which shares most of its slots with that
// one, encodes and lays out only the elements it does not share.
//
// The bytes are kept by slot, in the order the last encoding met them.
// Holding the record last encoded keeps its slots' addresses from being
// reused by other elements, and its values from being written in place
// (edit copies a slot another list holds); nothing of older records is kept.
// A revision mostly meets the same slots in the same order, so they are
// found by walking that order beside the lists; only when the walk loses
// its way are they looked up by address.
//
// Each encoding is megabytes on a long list, and while a render runs
// blocks that large come fresh from the system each time they are
// allocated (FrameBlocksMapped): the working buffers, and the bytes of both
// forms once no one else holds them, are kept for the next encoding instead.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "internal/jsonform/record.h"
#include "internal/jsonform/shared_list.h"
#include "internal/jsonform/writer.h"

namespace tulvo::jsonform {

template <class T>
class ElementBytes {
 public:
  // The record's two forms, each shared with the writes and answers it
  // goes to rather than copied.
  struct Encoded {
    std::shared_ptr<const std::string> compact, laid;
  };

  // The compact JSON of the record and its laid-out form: the same bytes as
  // toJSON and layOut. The record must not change once encoded.
  template <class R>
  requires Record<std::remove_const_t<R>> Encoded encode(std::shared_ptr<R> r) {
    auto compact = reuse(spareCompact_, compact_);
    std::vector<piece>& pieces = pieces_;
    pieces.clear();
    writeCompact(*r, *compact, &pieces);

    const std::string_view doc(*compact);
    auto laid = reuse(spareLaid_, laid_);
    laid->reserve(doc.size() + doc.size() / 2);
    Spans& next = spareSpans_;
    next.clear();
    next.reserve(pieces.size());
    std::size_t depth = 0, from = 0;
    // Kept elements that followed each other, a comma apart, in the last
    // encoding as in this one lie side by side in its laid bytes too, the
    // comma's layout between them: they are copied as one run.
    std::size_t runFrom = 0, runTo = 0, runOut = 0;  // the run in laid_, and where it goes
    const span* prev = nullptr;                      // the last piece's kept bytes
    auto flush = [&] {
      if (runTo > runFrom) laid->append(*laid_, runFrom, runTo - runFrom);
      runFrom = runTo = 0;
    };
    for (const piece& p : pieces) {
      const bool kept = p.kept && p.kept->depth == depth;
      std::size_t at = 0;
      if (kept && runTo > runFrom && prev && prev->at + prev->size + 1 == p.kept->at &&
          p.at == from + 1 && doc[from] == ',') {
        at = runOut + (p.kept->laidAt - runFrom);
        runTo = p.kept->laidAt + p.kept->laidSize;
      } else {
        flush();
        layOut(doc.substr(from, p.at - from), *laid, depth);
        at = laid->size();
        if (kept) {
          runFrom = p.kept->laidAt;
          runTo = p.kept->laidAt + p.kept->laidSize;
          runOut = at;
        } else {
          layOut(doc.substr(p.at, p.size), *laid, depth);
        }
      }
      const std::size_t size = kept ? p.kept->laidSize : laid->size() - at;
      next.push_back({p.slot, span{p.at, p.size, at, size, depth}});
      prev = kept ? p.kept : nullptr;
      from = p.at + p.size;
    }
    flush();
    layOut(doc.substr(from), *laid, depth);

    std::swap(spans_, spareSpans_);
    held_ = std::move(r);
    spareCompact_ = std::move(compact_);
    compact_ = compact;
    spareLaid_ = std::move(laid_);
    laid_ = laid;
    return {compact, laid};
  }

  // The compact JSON alone of a record that is not kept (a dry run's, or
  // an answer's), from the kept bytes of the slots it shares with the
  // record last encoded, which stays the one kept; that record's own bytes
  // when it is the one asked for.
  template <class R>
  requires Record<std::remove_const_t<R>> std::shared_ptr<const std::string> compact(
      const std::shared_ptr<R>& r) {
    if (compact_ && held_ == r) return compact_;
    auto out = reuse(answer_, nullptr);
    writeCompact(*r, *out, nullptr);
    answer_ = out;
    return out;
  }

  // How many elements the last encoding wrote afresh.
  std::size_t fresh() const { return fresh_; }

 private:
  struct span {
    std::size_t at, size;          // in compact_
    std::size_t laidAt, laidSize;  // in laid_
    std::size_t depth;             // where the laid bytes start
  };
  using Spans = std::vector<std::pair<const T*, span>>;
  // How far past the walk a slot is looked for, and how many slots the walk
  // may miss (each new, or moved) before the rest are looked up by address.
  static constexpr std::size_t kAhead = 8, kMisses = 8;
  // An element of the record being encoded, where it is in the compact
  // bytes, and its kept bytes when it had them.
  struct piece {
    const T* slot;
    std::size_t at, size;
    const span* kept;
  };

  // A spare buffer for an encoding once no one else holds it, emptied;
  // sized like the encoding it follows.
  static std::shared_ptr<std::string> reuse(std::shared_ptr<std::string>& spare,
                                            const std::shared_ptr<std::string>& like) {
    auto out = spare.use_count() == 1 ? std::move(spare) : std::make_shared<std::string>();
    spare.reset();
    out->clear();
    if (like) out->reserve(like->size() + like->size() / 8);
    return out;
  }

  // Writes the record's compact JSON into out, noting each element's place
  // in pieces when given.
  template <class R>
  void writeCompact(const R& r, std::string& out, std::vector<piece>* pieces) {
    fresh_ = 0;
    walked_ = 0;
    misses_ = 0;
    byAddress_.clear();
    indexed_ = false;
    Writer w(out);
    writeRecordWith(w, r, [&](Writer& o, const auto& m) {
      if constexpr (std::is_same_v<std::decay_t<decltype(m)>, SharedList<T>>)
        list(o, m, pieces);
      else
        write(o, m);
    });
  }

  // Kept elements that lay side by side in the last encoding are copied as
  // one run, not one by one.
  void list(Writer& w, const SharedList<T>& l, std::vector<piece>* pieces) {
    w.beginArray();
    const std::string_view was = compact_ ? std::string_view(*compact_) : std::string_view{};
    std::size_t runFrom = 0, runTo = 0, runOut = 0;  // the run in was, and where it goes
    auto flush = [&] {
      if (runTo > runFrom) w.raw(was.substr(runFrom, runTo - runFrom));
      runFrom = runTo = 0;
    };
    bool first = true;
    for (const T& e : l) {
      const span* kept = keptOf(&e);
      std::size_t at = 0;
      if (kept && runTo > runFrom && kept->at == runTo + 1 && was[runTo] == ',') {
        at = runOut + (kept->at - runFrom);
        runTo = kept->at + kept->size;
      } else {
        flush();
        at = w.out().size() + (first ? 0 : 1);  // past the comma
        if (kept) {
          runFrom = kept->at;
          runTo = kept->at + kept->size;
          runOut = at;
        } else {
          write(w, e);
          ++fresh_;
        }
      }
      first = false;
      if (pieces) pieces->push_back({&e, at, kept ? kept->size : w.out().size() - at, kept});
    }
    flush();
    w.endArray();
  }

  // The kept bytes of slot e, if the last encoding had it.
  const span* keptOf(const T* e) {
    for (std::size_t i = walked_; i < spans_.size() && i < walked_ + kAhead; ++i)
      if (spans_[i].first == e) {
        walked_ = i + 1;
        return &spans_[i].second;
      }
    if (walked_ < spans_.size() && ++misses_ <= kMisses) return nullptr;
    if (!indexed_) {
      byAddress_.reserve(spans_.size());
      for (const auto& [slot, at] : spans_) byAddress_.try_emplace(slot, &at);
      indexed_ = true;
    }
    auto it = byAddress_.find(e);
    return it == byAddress_.end() ? nullptr : it->second;
  }

  std::shared_ptr<const void> held_;
  std::shared_ptr<std::string> compact_, laid_;
  Spans spans_;
  // Kept for the next encoding: the one before the last's bytes and the
  // last answer's, reused once no one else holds them, and the working
  // buffers.
  std::shared_ptr<std::string> spareCompact_, spareLaid_, answer_;
  Spans spareSpans_;
  std::vector<piece> pieces_;
  // The walk through spans_ in this encoding, the slots it missed, and the
  // lookup by address once it is lost.
  std::size_t walked_ = 0, misses_ = 0;
  boost::unordered_flat_map<const T*, const span*> byAddress_;
  bool indexed_ = false;
  std::size_t fresh_ = 0;
};

}  // namespace tulvo::jsonform
