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
// The next is made over those bytes (Overwrite), which mostly hold what it
// would write there: a run of kept elements that stays in its place is
// copied only where it changed since them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "internal/jsonform/overwrite.h"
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
    // What each form shares with an earlier encoding's.
    Lineage laidFrom, compactFrom;
  };

  // The compact JSON of the record and its laid-out form: the same bytes as
  // toJSON and layOut. The record must not change once encoded.
  template <class R>
  requires Record<std::remove_const_t<R>> Encoded encode(std::shared_ptr<R> r) {
    // Bytes kept by compactKept have no laid form to copy from.
    if (compact_ && !laid_) forget();
    const Repeats* older = nullptr;
    // The runs of kept elements are copied from the last encoding's compact
    // bytes, which this one is then said to differ from.
    const std::uint64_t compactBasis = compact_ ? compactSerial_ : 0;
    auto compact = reuse(spareCompact_, compact_, compactRepeats_, older);
    std::vector<piece>& pieces = pieces_;
    pieces.clear();
    Repeats compactRepeats = writeCompact(*r, *compact, older, &pieces);

    const std::string_view doc(*compact);
    auto laid = reuse(spareLaid_, laid_, laidRepeats_, older);
    const std::uint64_t laidBasis = older ? spareLaidSerial_ : 0;
    laid->reserve(doc.size() + doc.size() / 2);
    Overwrite laidOut(*laid, older);
    Spans& next = spareSpans_;
    next.clear();
    next.reserve(spans_.size() + pieces.size());
    std::size_t depth = 0, from = 0;
    // The compact bytes outside the kept runs that stay where they were.
    Repeats compactChanged;
    std::size_t unmoved = 0;
    auto lay = [&](std::string_view bytes) {
      laidOut.putWith([&](std::string& out) { layOut(bytes, out, depth); });
    };
    for (const piece& p : pieces) {
      lay(doc.substr(from, p.at - from));
      from = p.at + p.size;
      const std::size_t out = laidOut.size();
      if (!p.count) {
        lay(doc.substr(p.at, p.size));
        next.push_back({p.slot, span{p.at, p.size, out, laidOut.size() - out}});
        continue;
      }
      // A run of kept elements: its laid bytes, the commas' layout between
      // them with them, are copied at once, and each element's places move
      // by the run's shift. The lists are the record's own members, so
      // their elements all lie at one depth, laid out alike every time.
      const span& head = spans_[p.first].bytes;
      const span& tail = spans_[p.first + p.count - 1].bytes;
      if (head.at == p.at) {
        if (unmoved < p.at) compactChanged.emplace_back(unmoved, p.at);
        unmoved = p.at + p.size;
      }
      laidOut.copy(*laid_, head.laidAt, tail.laidAt + tail.laidSize - head.laidAt);
      const auto kept = spans_.begin() + static_cast<std::ptrdiff_t>(p.first);
      const std::size_t shiftAt = p.at - head.at, shiftLaid = out - head.laidAt;  // mod 2^64
      const std::size_t was = next.size();
      next.insert(next.end(), kept, kept + static_cast<std::ptrdiff_t>(p.count));
      if (shiftAt || shiftLaid)
        for (std::size_t j = was; j < next.size(); ++j) {
          next[j].bytes.at += shiftAt;
          next[j].bytes.laidAt += shiftLaid;
        }
    }
    lay(doc.substr(from));
    if (unmoved < doc.size()) compactChanged.emplace_back(unmoved, doc.size());
    laidRepeats_ = laidOut.end();
    Lineage laidFrom{NextTextSerial(), laidBasis, laidOut.changed()};
    Lineage compactFrom{NextTextSerial(), compactBasis,
                        compactBasis ? std::move(compactChanged) : Repeats{}};
    compactRepeats_ = std::move(compactRepeats);

    std::swap(spans_, spareSpans_);
    std::swap(lists_, met_);
    held_ = std::move(r);
    spareCompact_ = std::move(compact_);
    compact_ = compact;
    spareLaid_ = std::move(laid_);
    laid_ = laid;
    spareLaidSerial_ = laidSerial_;
    laidSerial_ = laidFrom.serial;
    compactSerial_ = compactFrom.serial;
    return {compact, laid, std::move(laidFrom), std::move(compactFrom)};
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
    writeCompact(*r, *out, nullptr, nullptr);
    answer_ = out;
    return out;
  }

  // The compact JSON of a record whose laid form is never asked for, kept
  // as encode keeps it for the next. The elements the record last kept
  // lacks are copied from also's kept bytes where it holds the slot; also
  // is only read, so encodings of other records may share it at once. The
  // record must not change once encoded.
  template <class R>
  requires Record<std::remove_const_t<R>>
  const std::string& compactKept(std::shared_ptr<R> r, const ElementBytes* also = nullptr) {
    if (compact_ && laid_) forget();
    auto out = reuse(spareCompact_, compact_);
    std::vector<piece>& pieces = pieces_;
    pieces.clear();
    also_ = also && also != this && also->compact_ ? also : nullptr;
    if (also_) alsoWalk_.restart();
    writeCompact(*r, *out, nullptr, &pieces);
    also_ = nullptr;
    Spans& next = spareSpans_;
    next.clear();
    next.reserve(spans_.size() + pieces.size());
    for (const piece& p : pieces) {
      if (!p.count) {
        next.push_back({p.slot, span{p.at, p.size, 0, 0}});
        continue;
      }
      const std::size_t shift = p.at - spans_[p.first].bytes.at;  // mod 2^64
      const auto kept = spans_.begin() + static_cast<std::ptrdiff_t>(p.first);
      const std::size_t was = next.size();
      next.insert(next.end(), kept, kept + static_cast<std::ptrdiff_t>(p.count));
      if (shift)
        for (std::size_t j = was; j < next.size(); ++j) next[j].bytes.at += shift;
    }
    std::swap(spans_, spareSpans_);
    std::swap(lists_, met_);
    held_ = std::move(r);
    spareCompact_ = std::move(compact_);
    compact_ = std::move(out);
    return *compact_;
  }

  // How many elements the last encoding wrote afresh.
  std::size_t fresh() const { return fresh_; }

 private:
  struct span {
    std::size_t at, size;          // in compact_
    std::size_t laidAt, laidSize;  // in laid_
  };
  // An element's slot and its bytes' places; plain, so that runs of them
  // are copied as bytes.
  struct placed {
    const T* slot;
    span bytes;
  };
  using Spans = std::vector<placed>;
  // How far past the walk a slot is looked for, and how many slots the walk
  // may miss (each new, or moved) before the rest are looked up by address.
  static constexpr std::size_t kAhead = 8, kMisses = 8;
  // The most of the writer's own bytes whose buffer is kept for the next.
  static constexpr std::size_t kWrittenKept = std::size_t{1} << 20;
  // Where the record being encoded has in its compact bytes an element
  // written afresh (count 0), or a run of kept ones: the elements at
  // spans_[first, first + count), side by side in the last encoding too.
  struct piece {
    const T* slot;
    std::size_t at, size;
    std::size_t first, count;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // A run of kept elements left out of written_ at at: their bytes in the
  // last encoding.
  struct splice {
    std::size_t at, from, size;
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

  // The buffer of the encoding before the last, its bytes left in it, once
  // no one else holds it: older then says where the last repeats them.
  // Otherwise a new one, and no older.
  static std::shared_ptr<std::string> reuse(std::shared_ptr<std::string>& spare,
                                            const std::shared_ptr<std::string>& like,
                                            const Repeats& repeats, const Repeats*& older) {
    older = nullptr;
    if (spare.use_count() != 1) return reuse(spare, like);
    older = &repeats;
    auto out = std::move(spare);
    if (like) out->reserve(like->size() + like->size() / 8);
    return out;
  }

  // Writes the record's compact JSON into buffer (over the older bytes it
  // holds when older says where the last encoding repeats them), noting
  // each element's place in pieces when given; where it repeats the last.
  // With bytes kept, the writer writes all but the runs of kept elements,
  // which go into the buffer from the last encoding at their places.
  template <class R>
  Repeats writeCompact(const R& r, std::string& buffer, const Repeats* older,
                       std::vector<piece>* pieces) {
    fresh_ = 0;
    own_.restart();
    splices_.clear();
    spliced_ = 0;
    met_.clear();
    if (!compact_) buffer.clear();
    written_.clear();
    Writer w(compact_ ? written_ : buffer);
    writeRecordWith(w, r, [&](Writer& o, const auto& m) {
      if constexpr (std::is_same_v<std::decay_t<decltype(m)>, SharedList<T>>)
        list(o, m, pieces);
      else
        write(o, m);
    });
    if (!compact_) return {};
    Overwrite out(buffer, older);
    const std::string_view own(written_);
    std::size_t from = 0;
    for (const splice& s : splices_) {
      out.put(own.substr(from, s.at - from));
      out.copy(*compact_, s.from, s.size);
      from = s.at;
    }
    out.put(own.substr(from));
    // A record written afresh whole leaves no buffer that long behind.
    if (written_.capacity() > kWrittenKept) std::string().swap(written_);
    return out.end();
  }

  // Kept elements that lay side by side in the last encoding are copied as
  // one run, not one by one. The slots the list shares with the last
  // encoding's list at either end are taken as runs at once.
  void list(Writer& w, const SharedList<T>& l, std::vector<piece>* pieces) {
    w.beginArray();
    const std::string_view was = compact_ ? std::string_view(*compact_) : std::string_view{};
    const listed* had = compact_ && met_.size() < lists_.size() ? &lists_[met_.size()] : nullptr;
    met_.push_back({&l, met_.empty() ? 0 : met_.back().start + met_.back().list->size()});
    const std::size_t n = l.size();
    std::size_t head = 0, tail = 0;
    if (had) {
      head = SameHead(l, *had->list);
      tail = SameTail(l, *had->list, std::min(n, had->list->size()) - head);
    }
    std::size_t first = 0, count = 0, runOut = 0;  // the run in spans_, and where it goes
    std::size_t runFrom = 0, runTo = 0;            // its bytes in was
    bool firstElement = true;
    // In the compact bytes, past the comma.
    auto nextAt = [&] { return w.out().size() + spliced_ + (firstElement ? 0 : 1); };
    auto flush = [&] {
      if (!count) return;
      w.raw({});  // the comma before it
      splices_.push_back({w.out().size(), runFrom, runTo - runFrom});
      spliced_ += runTo - runFrom;
      if (pieces) pieces->push_back({nullptr, runOut, runTo - runFrom, first, count});
      count = 0;
    };
    // The k elements at spans_[from, from + k), side by side in was.
    auto keep = [&](std::size_t from, std::size_t k) {
      const span& a = spans_[from].bytes;
      const span& b = spans_[from + k - 1].bytes;
      if (count && from == first + count && a.at == runTo + 1 && was[runTo] == ',') {
        count += k;
      } else {
        flush();
        first = from;
        count = k;
        runFrom = a.at;
        runOut = nextAt();
      }
      runTo = b.at + b.size;
      firstElement = false;
    };
    // The walk goes on past the runs taken at once.
    if (head) {
      keep(had->start, head);
      own_.walked = had->start + head;
    }
    for (std::size_t i = head; i < n - tail; ++i) {
      const T& e = l[i];
      if (const std::size_t kept = keptOf(spans_, own_, &e); kept != kNone) {
        keep(kept, 1);
        continue;
      }
      flush();
      const std::size_t at = nextAt();
      if (auto bytes = also_ ? also_->bytesOf(alsoWalk_, &e) : std::nullopt) {
        w.raw(*bytes);
      } else {
        write(w, e);
        ++fresh_;
      }
      if (pieces) pieces->push_back({&e, at, w.out().size() + spliced_ - at, 0, 0});
      firstElement = false;
    }
    if (tail) {
      keep(had->start + had->list->size() - tail, tail);
      own_.walked = had->start + had->list->size();
    }
    flush();
    w.endArray();
  }

  // Drops what was kept: the next encoding writes every element afresh.
  void forget() {
    held_.reset();
    lists_.clear();
    spans_.clear();
    compact_.reset();
    laid_.reset();
    // The spare buffers' bytes no longer match what the repeats say.
    spareCompact_.reset();
    spareLaid_.reset();
    compactRepeats_.clear();
    laidRepeats_.clear();
  }

  // A walk through the spans of an encoding, the slots it missed, and the
  // lookup by address once it is lost; the encoding asking keeps its own.
  struct walk {
    std::size_t walked = 0, misses = 0;
    boost::unordered_flat_map<const T*, std::size_t> byAddress;
    bool indexed = false;
    void restart() {
      walked = 0;
      misses = 0;
      byAddress.clear();
      indexed = false;
    }
  };

  // The kept bytes of slot e, or nothing, found by the asker's walk.
  std::optional<std::string_view> bytesOf(walk& w, const T* e) const {
    const std::size_t i = keptOf(spans_, w, e);
    if (i == kNone) return std::nullopt;
    return std::string_view(*compact_).substr(spans_[i].bytes.at, spans_[i].bytes.size);
  }

  // Where in spans the encoding has slot e, or kNone.
  static std::size_t keptOf(const Spans& spans, walk& w, const T* e) {
    for (std::size_t i = w.walked; i < spans.size() && i < w.walked + kAhead; ++i)
      if (spans[i].slot == e) {
        w.walked = i + 1;
        return i;
      }
    if (w.walked < spans.size() && ++w.misses <= kMisses) return kNone;
    if (!w.indexed) {
      w.byAddress.reserve(spans.size());
      for (std::size_t i = 0; i < spans.size(); ++i) w.byAddress.try_emplace(spans[i].slot, i);
      w.indexed = true;
    }
    auto it = w.byAddress.find(e);
    return it == w.byAddress.end() ? kNone : it->second;
  }

  std::shared_ptr<const void> held_;
  // A list of the record met by an encoding, and where in its spans the
  // list's elements start: those of held_ (which keeps the lists alive), and
  // of the record being written.
  struct listed {
    const SharedList<T>* list;
    std::size_t start;
  };
  std::vector<listed> lists_, met_;
  std::shared_ptr<std::string> compact_, laid_;
  Spans spans_;
  // Where the last encoding's two forms repeat the spare ones' bytes.
  Repeats compactRepeats_, laidRepeats_;
  // Kept for the next encoding: the one before the last's bytes and the
  // last answer's, reused once no one else holds them, and the working
  // buffers.
  std::shared_ptr<std::string> spareCompact_, spareLaid_, answer_;
  // The numbers of laid_'s, spareLaid_'s and compact_'s texts.
  std::uint64_t laidSerial_ = 0, spareLaidSerial_ = 0, compactSerial_ = 0;
  Spans spareSpans_;
  std::vector<piece> pieces_;
  // What the writer wrote of an encoding, the runs left out of it, and
  // their bytes so far.
  std::string written_;
  std::vector<splice> splices_;
  std::size_t spliced_ = 0;
  // This encoding's walk through spans_, and through also_'s.
  walk own_, alsoWalk_;
  std::size_t fresh_ = 0;
  // Where compactKept copies the elements this lacks from, while it writes.
  const ElementBytes* also_ = nullptr;
};

}  // namespace tulvo::jsonform
