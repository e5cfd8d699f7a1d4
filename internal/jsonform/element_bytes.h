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
    next.reserve(spans_.size() + pieces.size());
    std::size_t depth = 0, from = 0;
    for (const piece& p : pieces) {
      layOut(doc.substr(from, p.at - from), *laid, depth);
      from = p.at + p.size;
      const std::size_t out = laid->size();
      if (!p.count) {
        layOut(doc.substr(p.at, p.size), *laid, depth);
        next.push_back({p.slot, span{p.at, p.size, out, laid->size() - out}});
        continue;
      }
      // A run of kept elements: its laid bytes, the commas' layout between
      // them with them, are copied at once, and each element's places move
      // by the run's shift. The lists are the record's own members, so
      // their elements all lie at one depth, laid out alike every time.
      const span& head = spans_[p.first].second;
      const span& tail = spans_[p.first + p.count - 1].second;
      laid->append(*laid_, head.laidAt, tail.laidAt + tail.laidSize - head.laidAt);
      const auto kept = spans_.begin() + static_cast<std::ptrdiff_t>(p.first);
      const std::size_t shiftAt = p.at - head.at, shiftLaid = out - head.laidAt;  // mod 2^64
      const std::size_t was = next.size();
      next.insert(next.end(), kept, kept + static_cast<std::ptrdiff_t>(p.count));
      for (std::size_t j = was; j < next.size(); ++j) {
        next[j].second.at += shiftAt;
        next[j].second.laidAt += shiftLaid;
      }
    }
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
  };
  using Spans = std::vector<std::pair<const T*, span>>;
  // How far past the walk a slot is looked for, and how many slots the walk
  // may miss (each new, or moved) before the rest are looked up by address.
  static constexpr std::size_t kAhead = 8, kMisses = 8;
  // Where the record being encoded has in its compact bytes an element
  // written afresh (count 0), or a run of kept ones: the elements at
  // spans_[first, first + count), side by side in the last encoding too.
  struct piece {
    const T* slot;
    std::size_t at, size;
    std::size_t first, count;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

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
    std::size_t first = 0, count = 0, runOut = 0;  // the run in spans_, and where it goes
    std::size_t runFrom = 0, runTo = 0;            // its bytes in was
    auto flush = [&] {
      if (!count) return;
      w.raw(was.substr(runFrom, runTo - runFrom));
      if (pieces) pieces->push_back({nullptr, runOut, runTo - runFrom, first, count});
      count = 0;
    };
    bool firstElement = true;
    for (const T& e : l) {
      const std::size_t kept = keptOf(&e);
      const span* s = kept == kNone ? nullptr : &spans_[kept].second;
      if (s && count && kept == first + count && s->at == runTo + 1 && was[runTo] == ',') {
        ++count;
        runTo = s->at + s->size;
      } else {
        flush();
        const std::size_t at = w.out().size() + (firstElement ? 0 : 1);  // past the comma
        if (s) {
          first = kept;
          count = 1;
          runFrom = s->at;
          runTo = s->at + s->size;
          runOut = at;
        } else {
          write(w, e);
          ++fresh_;
          if (pieces) pieces->push_back({&e, at, w.out().size() - at, 0, 0});
        }
      }
      firstElement = false;
    }
    flush();
    w.endArray();
  }

  // Where in spans_ the last encoding has slot e, or kNone.
  std::size_t keptOf(const T* e) {
    for (std::size_t i = walked_; i < spans_.size() && i < walked_ + kAhead; ++i)
      if (spans_[i].first == e) {
        walked_ = i + 1;
        return i;
      }
    if (walked_ < spans_.size() && ++misses_ <= kMisses) return kNone;
    if (!indexed_) {
      byAddress_.reserve(spans_.size());
      for (std::size_t i = 0; i < spans_.size(); ++i) byAddress_.try_emplace(spans_[i].first, i);
      indexed_ = true;
    }
    auto it = byAddress_.find(e);
    return it == byAddress_.end() ? kNone : it->second;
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
  boost::unordered_flat_map<const T*, std::size_t> byAddress_;
  bool indexed_ = false;
  std::size_t fresh_ = 0;
};

}  // namespace tulvo::jsonform
