// SharedList<T>: a list of immutable values that copies share. A copy
// shares the list's chunks of slots; reading never copies; writing an
// element through edit() copies only that element and its chunk's slots,
// and only while another list still holds them. Records use it for long
// lists that edits change a few elements of at a time, so that the
// revisions an undo list keeps cost the elements they changed.
//
// Two lists holding one slot hold the same value: &a[i] == &b[j] says so
// without comparing.
//
// A caller that keeps a property of the list's order (its clips sorted and
// checked, say) watches the list under a key naming what the property rests
// on; the slots written or added from then on are listed, so that the next
// look at a copy under the same key need only take those. Copies carry the
// watch; a list made or rearranged another way is not watched.
//
// A type whose lists are searched by key names its keys in ListKeys. The
// chunks that copies share keep the hashes of their elements' keys, so a
// find() in a long list looks at the few elements whose hash matches.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/jsonform/carver.h"

namespace tulvo::jsonform {

// The keys a list of T finds elements by: a specialisation gives `count`
// and `key(element, k)`, the element's k-th key.
template <class T>
struct ListKeys {
  static constexpr std::size_t count = 0;
};

template <class T>
class SharedList {
  using Slot = std::shared_ptr<T>;
  // The slots lie in chunks of kChunk, every chunk full but the last;
  // copies share the chunks too, so copying a long list counts a holder on
  // each chunk rather than on each element, and a write copies the chunk
  // it falls in.
  static constexpr std::size_t kChunk = 64;
  static constexpr std::size_t kKeys = ListKeys<T>::count;
  struct KeyHashes {
    std::array<std::array<std::uint32_t, kKeys>, kChunk> of;
  };
  // A chunk's key hashes are made while other lists hold it too, when no
  // element of it can be written; a chunk that has them is copied before
  // a write, so they stay true.
  struct Keyed {
    mutable std::atomic<const KeyHashes*> hashes{nullptr};
    Keyed() = default;
    Keyed(const Keyed&) {}
    Keyed& operator=(const Keyed&) = delete;
    ~Keyed() { delete hashes.load(std::memory_order_relaxed); }
  };
  struct Unkeyed {};
  struct Chunk : std::conditional_t<(kKeys > 0), Keyed, Unkeyed> {
    std::array<Slot, kChunk> slots;
  };
  using Chunks = std::vector<std::shared_ptr<Chunk>>;

 public:
  using value_type = T;
  using size_type = std::size_t;

  // Walks the values, read-only.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const { return (*list_)[at()]; }
    pointer operator->() const { return &(*list_)[at()]; }
    reference operator[](difference_type n) const { return (*list_)[at() + n]; }
    const_iterator& operator++() { return ++i_, *this; }
    const_iterator operator++(int) { return const_iterator(list_, i_++); }
    const_iterator& operator--() { return --i_, *this; }
    const_iterator operator--(int) { return const_iterator(list_, i_--); }
    const_iterator& operator+=(difference_type n) { return i_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return i_ -= n, *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return a.i_ - b.i_;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.i_ == b.i_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.i_ <=> b.i_;
    }

   private:
    friend class SharedList;
    const_iterator(const SharedList* list, difference_type i) : list_(list), i_(i) {}
    std::size_t at() const { return static_cast<std::size_t>(i_); }
    const SharedList* list_ = nullptr;
    difference_type i_ = 0;
  };
  using iterator = const_iterator;

  SharedList() = default;
  SharedList(std::initializer_list<T> values) {
    reserve(values.size());
    for (const T& v : values) push_back(v);
  }
  explicit SharedList(std::vector<T> values) {
    reserve(values.size());
    for (T& v : values) push_back(std::move(v));
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    chunks_.clear();
    size_ = 0;
    changed_.clear();
    changedAt_.clear();
    index_.p.reset();
  }
  void reserve(size_t n) { chunks_.reserve((n + kChunk - 1) / kChunk); }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, static_cast<std::ptrdiff_t>(size_)); }
  const T& operator[](size_t i) const { return *slot(i); }
  const T& front() const { return *slot(0); }
  const T& back() const { return *slot(size_ - 1); }

  // The element to write, no longer shared with any other list.
  T& edit(size_t i) {
    Slot& s = own(i);
    if (s.use_count() > 1) {
      s = std::make_shared<T>(*s);
    } else {
      // Another thread may just have let go of its copy: see its reads
      // of the value done before the write that follows.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    changing(s.get(), i);
    noteIndexed(i);
    return *s;
  }
  T& back() { return edit(size_ - 1); }

  template <class... A>
  T& emplace_back(A&&... a) {
    T& made = *append(make(std::forward<A>(a)...));
    changing(&made, size_ - 1);
    noteIndexed(size_ - 1);
    return made;
  }
  // A fresh element, default-initialised, carved with the others the
  // carver makes (Own: as Carver::carve).
  template <bool Own = false>
  T& emplaceCarved(detail::Carver& carver) {
    Slot made = std::allocate_shared_for_overwrite<T>(detail::CarvedAllocator<T, Own>(&carver));
    T& v = *made;
    grow() = std::move(made);
    changing(&v, size_ - 1);
    noteIndexed(size_ - 1);
    return v;
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }
  void insert(size_t at, T v) { insertSlot(at, std::make_shared<T>(std::move(v))); }
  // Puts the other list's element i at at, shared as a copy of that list
  // shares it: the two hold one value until either writes it.
  void insert(size_t at, const SharedList& from, size_t i) { insertSlot(at, from.slot(i)); }
  void erase(size_t at) { erase(at, at + 1); }
  // Drops the elements in [from, to).
  void erase(size_t from, size_t to) {
    if (from < to) dropFrom(from, [to](size_t at, const T&) { return at < to; });
  }
  // Drops the elements at the places, given in order.
  void erase(const std::vector<size_t>& at) {
    if (!at.empty())
      dropFrom(at.front(),
               [&](size_t i, const T&) { return std::binary_search(at.begin(), at.end(), i); });
  }
  // Drops the elements the predicate holds for; how many. The chunks
  // before the first one dropped stay shared.
  template <class P>
  size_t eraseIf(P&& drop) {
    size_t first = 0;
    while (first < size_ && !drop(std::as_const(*slot(first)))) ++first;
    if (first == size_) return 0;
    return dropFrom(first, [&](size_t, const T& e) { return drop(e); });
  }

  // The list of the elements at the positions, in that order, sharing them.
  SharedList picked(const std::vector<size_t>& at) const {
    SharedList out;
    out.reserve(at.size());
    for (size_t i : at) out.append(slot(i));
    return out;
  }

  // Puts the elements in the order of the positions, each taken once;
  // the list is no longer watched. A chunk whose elements all stay where
  // they are is kept as it is.
  void arrange(const std::vector<size_t>& at) {
    Chunks was = std::move(chunks_);
    const size_t had = size_;
    chunks_.clear();
    size_ = 0;
    reserve(at.size());
    auto stays = [&](size_t k) {
      const size_t from = k * kChunk, to = std::min(from + kChunk, at.size());
      if (k >= was.size() || to - from != std::min(kChunk, had - from)) return false;
      for (size_t j = from; j < to; ++j)
        if (at[j] != j) return false;
      return true;
    };
    for (size_t k = 0; k * kChunk < at.size(); ++k) {
      if (stays(k)) {
        chunks_.push_back(std::move(was[k]));
        size_ += std::min(kChunk, at.size() - k * kChunk);
        continue;
      }
      for (size_t j = k * kChunk; j < std::min((k + 1) * kChunk, at.size()); ++j) {
        // A chunk only this list held gives its elements up; each is taken
        // once, so none is asked for again.
        append(take(was[at[j] / kChunk], at[j] % kChunk));
      }
    }
    unwatch();
    index_.p.reset();
  }

  // Moves the element at from to the place to, those between closing up,
  // as arrange would; the list is no longer watched. Only the chunks from
  // the one place to the other are written, their slots shifted where they
  // lie rather than laid into fresh chunks.
  void move(size_t from, size_t to) {
    if (from == to) return;
    std::size_t k = SIZE_MAX;  // the chunk c is, none yet
    Chunk* c = nullptr;
    auto at = [&](size_t i) -> Slot& {
      if (i / kChunk != k) {
        k = i / kChunk;
        c = &ownChunk(k);
      }
      return c->slots[i % kChunk];
    };
    Slot moving = std::move(at(from));
    if (from > to) {
      for (size_t i = from; i > to; --i) {
        Slot next = std::move(at(i - 1));
        at(i) = std::move(next);
      }
    } else {
      for (size_t i = from; i < to; ++i) {
        Slot next = std::move(at(i + 1));
        at(i) = std::move(next);
      }
    }
    at(to) = std::move(moving);
    unwatch();
    index_.p.reset();
  }

  // The first place from `from` on whose key k is the value; size() when
  // there is none.
  size_t find(std::size_t k, std::string_view value, size_t from = 0) const requires(kKeys > 0) {
    const std::uint32_t h = keyHash(value);
    for (size_t c = from / kChunk; c < chunks_.size(); ++c) {
      const KeyHashes* known = hashesOf(chunks_[c]);
      const size_t end = std::min(size_, (c + 1) * kChunk);
      for (size_t i = std::max(from, c * kChunk); i < end; ++i)
        if ((!known || known->of[i % kChunk][k] == h) && ListKeys<T>::key(*slot(i), k) == value)
          return i;
    }
    return size_;
  }

  // As find, for a list its caller alone works on (the copy a batch of
  // edits changes): past a few finds without a change of order between
  // them, an index of the key's hashes answers each without a walk. The
  // places written or added since are hashed again at the next find, so a
  // key changed through edit() is found; an empty key is walked for.
  size_t findOwn(std::size_t k, std::string_view value, size_t from = 0) requires(kKeys > 0) {
    if (value.empty()) return find(k, value, from);
    if (!index_.p) index_.p = std::make_unique<Index>();
    Index& x = *index_.p;
    if (!x.built[k]) {
      if (++x.finds[k] <= kWalkedFinds) return find(k, value, from);
      x.at[k].reserve(size_);
      for (size_t i = 0; i < size_; ++i) indexAt(x, k, i, false);
      x.built[k] = true;
    }
    for (size_t i : x.dirty)
      for (size_t key = 0; key < kKeys; ++key)
        if (x.built[key] && i < size_) indexAt(x, key, i, true);
    x.dirty.clear();
    size_t best = size_;
    auto [lo, hi] = x.at[k].equal_range(keyHash(value));
    for (auto it = lo; it != hi; ++it)
      if (const size_t i = it->second;
          i >= from && i < best && ListKeys<T>::key(*slot(i), k) == value)
        best = i;
    return best;
  }

  // Starts listing the slots written or added, under the key.
  void watch(std::string key) {
    watched_ = std::move(key);
    changed_.clear();
    changedAt_.clear();
    placesKnown_ = true;
  }
  void unwatch() {
    watched_.reset();
    changed_.clear();
    changedAt_.clear();
    placesKnown_ = true;
  }
  // The slots written or added since the list was watched under the key
  // and still in it, some perhaps more than once; null when it is not
  // watched under that key.
  const std::vector<const T*>* changedSince(std::string_view key) const {
    return watched_ && *watched_ == key ? &changed_ : nullptr;
  }

  // The places of the elements at the addresses, which are sorted, in the
  // list's order; an address the list does not hold is left out. The few
  // addresses a one-clip edit changed are mostly passed by at once.
  std::vector<size_t> placesOf(const std::vector<const T*>& sorted) const {
    std::vector<size_t> at;
    if (sorted.empty()) return at;
    if (notedPlaces(sorted, at)) return at;
    at.clear();
    const std::less<const T*> before;
    const T* lo = sorted.front();
    const T* hi = sorted.back();
    for (size_t k = 0; k * kChunk < size_; ++k) {
      const std::array<Slot, kChunk>& slots = chunks_[k]->slots;
      const size_t n = std::min(kChunk, size_ - k * kChunk);
      for (size_t j = 0; j < n; ++j) {
        const T* p = slots[j].get();
        if (before(p, lo) || before(hi, p)) continue;
        if (std::binary_search(sorted.begin(), sorted.end(), p, before))
          at.push_back(k * kChunk + j);
      }
    }
    return at;
  }

  // Takes the other list's element wherever it equals this one's of the
  // same key, so that lists read apart hold their common elements once.
  template <class Key>
  void shareFrom(const SharedList& other, Key key) {
    std::unordered_map<std::decay_t<decltype(key(std::declval<const T&>()))>, size_t> at;
    at.reserve(other.size_);
    for (size_t j = 0; j < other.size_; ++j) at.try_emplace(key(other[j]), j);
    for (size_t i = 0; i < size_; ++i) {
      auto it = at.find(key((*this)[i]));
      if (it == at.end()) continue;
      const Slot& theirs = other.slot(it->second);
      if (slot(i) != theirs && (*this)[i] == *theirs) own(i) = theirs;
    }
  }

  // How many places from the start two lists hold the same slots in; a
  // chunk both hold is passed at once.
  friend size_t SameHead(const SharedList& a, const SharedList& b) {
    const size_t n = std::min(a.size_, b.size_);
    size_t i = 0;
    while (i + kChunk <= n && a.chunks_[i / kChunk] == b.chunks_[i / kChunk]) i += kChunk;
    while (i < n && a.slot(i) == b.slot(i)) ++i;
    return i;
  }
  // How many places from the end, at most most, two lists hold the same
  // slots in. Their chunks lie alike from the end only when the lists are
  // as long.
  friend size_t SameTail(const SharedList& a, const SharedList& b, size_t most) {
    const size_t na = a.size_, nb = b.size_;
    most = std::min({most, na, nb});
    size_t k = 0;
    if (na == nb) {
      // The last chunk holds what is left past the full ones.
      size_t chunk = (na + kChunk - 1) / kChunk;
      while (chunk > 0 && a.chunks_[chunk - 1] == b.chunks_[chunk - 1]) {
        const size_t len = na - (chunk - 1) * kChunk;
        if (len > most) break;
        k = len;
        --chunk;
      }
    }
    while (k < most && a.slot(na - 1 - k) == b.slot(nb - 1 - k)) ++k;
    return k;
  }

  // By value; a slot or a chunk both lists hold is equal without a look.
  friend bool operator==(const SharedList& a, const SharedList& b) {
    if (a.size_ != b.size_) return false;
    for (size_t k = 0; k < a.chunks_.size(); ++k) {
      if (a.chunks_[k] == b.chunks_[k]) continue;
      for (size_t i = k * kChunk; i < std::min(a.size_, (k + 1) * kChunk); ++i)
        if (a.slot(i) != b.slot(i) && !(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  // A fresh record is default-initialised, which sets each member to its
  // default; value-initialising would first zero the whole record, a third
  // of the cost of making a clip.
  template <class... A>
  static std::shared_ptr<T> make(A&&... a) {
    if constexpr (sizeof...(A) == 0 && requires { T::fields(); })
      return std::make_shared_for_overwrite<T>();
    else
      return std::make_shared<T>(std::forward<A>(a)...);
  }
  const Slot& slot(size_t i) const { return chunks_[i / kChunk]->slots[i % kChunk]; }
  static std::uint32_t keyHash(std::string_view key) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
  }
  static bool hashed(const Chunk& c) {
    if constexpr (kKeys > 0)
      return c.hashes.load(std::memory_order_acquire) != nullptr;
    else
      return false;
  }
  // The chunk's key hashes; made here while another list holds the chunk,
  // else null until then.
  static const KeyHashes* hashesOf(const std::shared_ptr<Chunk>& c) {
    if (const KeyHashes* known = c->hashes.load(std::memory_order_acquire)) return known;
    if (c.use_count() < 2) return nullptr;
    auto made = std::make_unique<KeyHashes>();
    for (size_t j = 0; j < kChunk && c->slots[j]; ++j)
      for (size_t k = 0; k < kKeys; ++k)
        made->of[j][k] = keyHash(ListKeys<T>::key(*c->slots[j], k));
    const KeyHashes* first = nullptr;
    if (c->hashes.compare_exchange_strong(first, made.get(), std::memory_order_acq_rel))
      return made.release();
    return first;  // another thread's, of the same elements
  }
  // The chunk to write, no longer shared with any other list.
  Chunk& ownChunk(size_t k) {
    std::shared_ptr<Chunk>& c = chunks_[k];
    if (c.use_count() > 1 || hashed(*c))
      c = std::make_shared<Chunk>(*c);
    else
      std::atomic_thread_fence(std::memory_order_acquire);  // as in edit
    return *c;
  }
  // The slot to write, in a chunk of this list's own.
  Slot& own(size_t i) { return ownChunk(i / kChunk).slots[i % kChunk]; }
  // Adds the slot at the end; the slot added.
  const Slot& append(Slot s) { return grow() = std::move(s); }
  // An empty slot added at the end, for the caller to fill at once. In line,
  // so that a reader's fresh element goes straight into it; a fresh chunk
  // is made out of line.
  Slot& grow() {
    const size_t j = size_ % kChunk;
    Chunk& c = j == 0 ? freshChunk() : ownChunk(chunks_.size() - 1);
    ++size_;
    return c.slots[j];
  }
  [[gnu::noinline]] Chunk& freshChunk() { return *chunks_.emplace_back(std::make_shared<Chunk>()); }
  // The chunk's slot j, moved out when no other list holds the chunk.
  static Slot take(std::shared_ptr<Chunk>& c, size_t j) {
    return c.use_count() == 1 ? std::move(c->slots[j]) : c->slots[j];
  }
  void insertSlot(size_t at, Slot s) {
    const size_t base = at / kChunk * kChunk;
    std::vector<Slot> rest = detach(at / kChunk);
    for (size_t j = 0; j < at - base; ++j) append(std::move(rest[j]));
    changing(append(std::move(s)).get(), at);
    for (size_t j = at - base; j < rest.size(); ++j) append(std::move(rest[j]));
    // The places noted of the slots after it moved on by one.
    placesKnown_ = false;
  }
  // Takes out the slots of chunk k and those after it, in order; the list
  // ends before them.
  std::vector<Slot> detach(size_t k) {
    index_.p.reset();
    std::vector<Slot> out;
    out.reserve(size_ - k * kChunk);
    for (size_t c = k; c < chunks_.size(); ++c)
      for (size_t j = 0; j < std::min(kChunk, size_ - c * kChunk); ++j)
        out.push_back(take(chunks_[c], j));
    chunks_.resize(k);
    size_ = k * kChunk;
    return out;
  }
  // Drops the element at first and those after it that drops(place,
  // element) holds for; how many. The chunks before first's stay shared.
  template <class D>
  size_t dropFrom(size_t first, D&& drops) {
    std::vector<const T*> gone;
    const size_t base = first / kChunk * kChunk;
    std::vector<Slot> rest = detach(first / kChunk);
    size_t n = 0;
    for (size_t j = 0; j < rest.size(); ++j) {
      const size_t at = base + j;
      if (at < first || (at > first && !drops(at, std::as_const(*rest[j])))) {
        append(std::move(rest[j]));
        continue;
      }
      if (!changed_.empty()) gone.push_back(rest[j].get());
      ++n;
    }
    forget(gone);
    return n;
  }
  // In line: a list nobody watches, as a read fills, notes nothing.
  void changing(const T* slot, size_t at) {
    if (watched_) noteChange(slot, at);
  }
  [[gnu::noinline]] void noteChange(const T* slot, size_t at) {
    if (!changed_.empty() && changed_.back() == slot) return;
    changed_.push_back(slot);
    changedAt_.push_back(at);
    // Past a share of the list a watcher takes it whole anyway.
    if (changed_.size() > 64 + size_ / 4) unwatch();
  }
  // Slots erased are no longer among those changed; the places of those
  // after them moved.
  void forget(std::vector<const T*>& gone) {
    placesKnown_ = false;
    changedAt_.clear();
    if (gone.empty()) return;
    std::sort(gone.begin(), gone.end());
    std::erase_if(changed_,
                  [&](const T* s) { return std::binary_search(gone.begin(), gone.end(), s); });
  }
  // The places of the addresses, in order, from the places noted as they
  // changed, when each is a noted slot still in the place noted; false
  // when one is not, for the walk to find.
  bool notedPlaces(const std::vector<const T*>& sorted, std::vector<size_t>& at) const {
    if (!placesKnown_ || changed_.empty() || sorted.size() > changed_.size()) return false;
    std::vector<std::pair<const T*, size_t>> noted;
    noted.reserve(changed_.size());
    for (size_t j = 0; j < changed_.size(); ++j) noted.emplace_back(changed_[j], changedAt_[j]);
    std::sort(noted.begin(), noted.end(),
              [](const auto& a, const auto& b) { return std::less<const T*>()(a.first, b.first); });
    for (const T* p : sorted) {
      auto it = std::lower_bound(noted.begin(), noted.end(), p, [](const auto& n, const T* q) {
        return std::less<const T*>()(n.first, q);
      });
      if (it == noted.end() || it->first != p || it->second >= size_ || slot(it->second).get() != p)
        return false;
      at.push_back(it->second);
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return true;
  }

  // The place, written or added, for findOwn's index to hash again.
  void noteIndexed(size_t i) {
    if (index_.p) index_.p->dirty.push_back(i);
  }
  // Puts the place's key hash in the index, unless it is there (when
  // checked) or the key is empty.
  template <class X>
  void indexAt(X& x, size_t k, size_t i, bool checked) const {
    const std::string_view key = ListKeys<T>::key(*slot(i), k);
    if (key.empty()) return;
    const std::uint32_t h = keyHash(key);
    if (checked) {
      auto [lo, hi] = x.at[k].equal_range(h);
      for (auto it = lo; it != hi; ++it)
        if (it->second == i) return;
    }
    x.at[k].emplace(h, i);
  }
  // The finds a list walks before findOwn indexes it: an index costs some
  // walks to make, and the order's next change drops it.
  static constexpr std::size_t kWalkedFinds = 16;
  struct Index {
    std::array<std::unordered_multimap<std::uint32_t, std::size_t>, kKeys> at;
    std::array<bool, kKeys> built{};
    std::array<std::size_t, kKeys> finds{};
    std::vector<std::size_t> dirty;  // places written or added since
  };
  // A copy starts without the index: the copies an undo list keeps would
  // each hold one.
  struct IndexSlot {
    std::unique_ptr<Index> p;
    IndexSlot() = default;
    IndexSlot(const IndexSlot&) {}
    IndexSlot(IndexSlot&&) noexcept = default;
    IndexSlot& operator=(const IndexSlot&) {
      p.reset();
      return *this;
    }
    IndexSlot& operator=(IndexSlot&&) noexcept = default;
  };

  Chunks chunks_;
  size_t size_ = 0;
  std::optional<std::string> watched_;
  std::vector<const T*> changed_;
  std::vector<size_t> changedAt_;  // where each of changed_ was when noted
  bool placesKnown_ = true;        // whether changedAt_ still holds
  IndexSlot index_;
};

}  // namespace tulvo::jsonform
