// SharedList<T>: a list of immutable values that copies share. Copying the
// list copies its slots, not the values; reading never copies; writing an
// element through edit() copies only that element, and only while another
// list still holds it. Records use it for long lists that edits change a
// few elements of at a time, so that the revisions an undo list keeps cost
// the elements they changed.
//
// Two lists holding one slot hold the same value: &a[i] == &b[j] says so
// without comparing.
//
// A caller that keeps a property of the list's order (its clips sorted and
// checked, say) watches the list under a key naming what the property rests
// on; the slots written or added from then on are listed, so that the next
// look at a copy under the same key need only take those. Copies carry the
// watch; a list made or rearranged another way is not watched.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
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

template <class T>
class SharedList {
  using Slots = std::vector<std::shared_ptr<T>>;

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
    reference operator*() const { return **it_; }
    pointer operator->() const { return it_->get(); }
    reference operator[](difference_type n) const { return *it_[n]; }
    const_iterator& operator++() { return ++it_, *this; }
    const_iterator operator++(int) { return const_iterator(it_++); }
    const_iterator& operator--() { return --it_, *this; }
    const_iterator operator--(int) { return const_iterator(it_--); }
    const_iterator& operator+=(difference_type n) { return it_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return it_ -= n, *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return a.it_ - b.it_;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;
    friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

   private:
    friend class SharedList;
    explicit const_iterator(typename Slots::const_iterator it) : it_(it) {}
    typename Slots::const_iterator it_;
  };
  using iterator = const_iterator;

  SharedList() = default;
  SharedList(std::initializer_list<T> values) {
    slots_.reserve(values.size());
    for (const T& v : values) push_back(v);
  }
  explicit SharedList(std::vector<T> values) {
    slots_.reserve(values.size());
    for (T& v : values) push_back(std::move(v));
  }

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  void clear() {
    slots_.clear();
    changed_.clear();
  }
  void reserve(size_t n) { slots_.reserve(n); }

  const_iterator begin() const { return const_iterator(slots_.begin()); }
  const_iterator end() const { return const_iterator(slots_.end()); }
  const T& operator[](size_t i) const { return *slots_[i]; }
  const T& front() const { return *slots_.front(); }
  const T& back() const { return *slots_.back(); }

  // The element to write, no longer shared with any other list.
  T& edit(size_t i) {
    std::shared_ptr<T>& s = slots_[i];
    if (s.use_count() > 1) {
      s = std::make_shared<T>(*s);
    } else {
      // Another thread may just have let go of its copy: see its reads
      // of the value done before the write that follows.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    changing(s.get());
    return *s;
  }
  T& back() { return edit(slots_.size() - 1); }

  template <class... A>
  T& emplace_back(A&&... a) {
    T& made = *slots_.emplace_back(make(std::forward<A>(a)...));
    changing(&made);
    return made;
  }
  // A fresh element, default-initialised, carved with the others the
  // carver makes.
  T& emplaceCarved(detail::Carver& carver) {
    T& made = *slots_.emplace_back(
        std::allocate_shared_for_overwrite<T>(detail::CarvedAllocator<T>(&carver)));
    changing(&made);
    return made;
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }
  void insert(size_t at, T v) {
    changing(slots_
                 .insert(slots_.begin() + static_cast<std::ptrdiff_t>(at),
                         std::make_shared<T>(std::move(v)))
                 ->get());
  }
  void erase(size_t at) { erase(at, at + 1); }
  // Drops the elements in [from, to).
  void erase(size_t from, size_t to) {
    std::vector<const T*> gone;
    for (size_t i = from; !changed_.empty() && i < to; ++i) gone.push_back(slots_[i].get());
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(from),
                 slots_.begin() + static_cast<std::ptrdiff_t>(to));
    forget(gone);
  }
  // Drops the elements the predicate holds for; how many.
  template <class P>
  size_t eraseIf(P&& drop) {
    std::vector<const T*> gone;
    const size_t n = std::erase_if(slots_, [&](const std::shared_ptr<T>& s) {
      if (!drop(std::as_const(*s))) return false;
      if (!changed_.empty()) gone.push_back(s.get());
      return true;
    });
    forget(gone);
    return n;
  }

  // The list of the elements at the positions, in that order, sharing them.
  SharedList picked(const std::vector<size_t>& at) const {
    SharedList out;
    out.slots_.reserve(at.size());
    for (size_t i : at) out.slots_.push_back(slots_[i]);
    return out;
  }

  // Puts the elements in the order of the positions, each taken once;
  // the list is no longer watched.
  void arrange(const std::vector<size_t>& at) {
    Slots out;
    out.reserve(at.size());
    for (size_t i : at) out.push_back(std::move(slots_[i]));
    slots_ = std::move(out);
    unwatch();
  }

  // Starts listing the slots written or added, under the key.
  void watch(std::string key) {
    watched_ = std::move(key);
    changed_.clear();
  }
  void unwatch() {
    watched_.reset();
    changed_.clear();
  }
  // The slots written or added since the list was watched under the key
  // and still in it, some perhaps more than once; null when it is not
  // watched under that key.
  const std::vector<const T*>* changedSince(std::string_view key) const {
    return watched_ && *watched_ == key ? &changed_ : nullptr;
  }

  // Takes the other list's element wherever it equals this one's of the
  // same key, so that lists read apart hold their common elements once.
  template <class Key>
  void shareFrom(const SharedList& other, Key key) {
    std::unordered_map<std::decay_t<decltype(key(std::declval<const T&>()))>, size_t> at;
    at.reserve(other.slots_.size());
    for (size_t j = 0; j < other.slots_.size(); ++j) at.try_emplace(key(*other.slots_[j]), j);
    for (std::shared_ptr<T>& mine : slots_) {
      auto it = at.find(key(*mine));
      if (it == at.end()) continue;
      const std::shared_ptr<T>& theirs = other.slots_[it->second];
      if (mine != theirs && *mine == *theirs) mine = theirs;
    }
  }

  // By value; a slot both lists hold is equal without a look.
  friend bool operator==(const SharedList& a, const SharedList& b) {
    if (a.slots_.size() != b.slots_.size()) return false;
    for (size_t i = 0; i < a.slots_.size(); ++i)
      if (a.slots_[i] != b.slots_[i] && !(*a.slots_[i] == *b.slots_[i])) return false;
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
  void changing(const T* slot) {
    if (!watched_ || (!changed_.empty() && changed_.back() == slot)) return;
    changed_.push_back(slot);
    // Past a share of the list a watcher takes it whole anyway.
    if (changed_.size() > 64 + slots_.size() / 4) unwatch();
  }
  // Slots erased are no longer among those changed.
  void forget(std::vector<const T*>& gone) {
    if (gone.empty()) return;
    std::sort(gone.begin(), gone.end());
    std::erase_if(changed_,
                  [&](const T* s) { return std::binary_search(gone.begin(), gone.end(), s); });
  }

  Slots slots_;
  std::optional<std::string> watched_;
  std::vector<const T*> changed_;
};

}  // namespace tulvo::jsonform
