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
// allocated (FrameBlocksMapped): the working buffers, and the compact bytes
// once no one else holds them, are kept for the next encoding instead.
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
  // The compact JSON of the record, and its laid-out form appended to laid:
  // the same bytes as toJSON and layOut. The record must not change once
  // encoded.
  template <class R>
  requires Record<std::remove_const_t<R>> std::shared_ptr<const std::string> encode(
      std::shared_ptr<R> r, std::string& laid) {
    auto compact = spareCompact_.use_count() == 1 ? std::move(spareCompact_)
                                                   : std::make_shared<std::string>();
    spareCompact_.reset();
    compact->clear();
    if (compact_) compact->reserve(compact_->size() + compact_->size() / 8);
    std::vector<piece>& pieces = pieces_;
    pieces.clear();
    fresh_ = 0;
    walked_ = 0;
    misses_ = 0;
    byAddress_.clear();
    indexed_ = false;
    Writer w(*compact);
    writeRecordWith(w, *r, [&](Writer& out, const auto& m) {
      if constexpr (std::is_same_v<std::decay_t<decltype(m)>, SharedList<T>>)
        list(out, m, pieces);
      else
        write(out, m);
    });

    const std::string_view doc(*compact);
    const std::size_t base = laid.size();
    laid.reserve(base + doc.size() + doc.size() / 2);
    Spans& next = spareSpans_;
    next.clear();
    next.reserve(pieces.size());
    std::size_t depth = 0, from = 0;
    for (const piece& p : pieces) {
      layOut(doc.substr(from, p.at - from), laid, depth);
      const std::size_t at = laid.size() - base;
      if (p.kept && p.kept->depth == depth)
        laid.append(laid_, p.kept->laidAt, p.kept->laidSize);
      else
        layOut(doc.substr(p.at, p.size), laid, depth);
      next.push_back({p.slot, span{p.at, p.size, at, laid.size() - base - at, depth}});
      from = p.at + p.size;
    }
    layOut(doc.substr(from), laid, depth);

    laid_.assign(laid, base);
    std::swap(spans_, spareSpans_);
    held_ = std::move(r);
    spareCompact_ = std::move(compact_);
    compact_ = compact;
    return compact;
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

  void list(Writer& w, const SharedList<T>& l, std::vector<piece>& pieces) {
    w.beginArray();
    bool first = true;
    for (const T& e : l) {
      const std::size_t at = w.out().size() + (first ? 0 : 1);  // past the comma
      first = false;
      const span* kept = keptOf(&e);
      if (kept) {
        w.raw(std::string_view(*compact_).substr(kept->at, kept->size));
      } else {
        write(w, e);
        ++fresh_;
      }
      pieces.push_back({&e, at, w.out().size() - at, kept});
    }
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
  std::shared_ptr<std::string> compact_;
  std::string laid_;
  Spans spans_;
  // Kept for the next encoding: the one before the last's compact bytes,
  // reused once no one else holds them, and the working buffers.
  std::shared_ptr<std::string> spareCompact_;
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
