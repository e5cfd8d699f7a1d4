// BoxedList<T>: a list kept behind one pointer, null while it is empty, and
// copied deeply like a std::vector. Records use it for lists that most of
// them leave empty, so that each such list costs the record a pointer, not
// a vector's three words, and an empty one costs nothing to make or free.
//
// It has the std::vector calls the records' users make, iterates by
// pointer, and reads as a const std::vector<T>& wherever one is asked for.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tulvo::jsonform {

template <class T>
class BoxedList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  BoxedList() = default;
  BoxedList(std::initializer_list<T> values) : BoxedList(std::vector<T>(values)) {}
  BoxedList(std::vector<T> values)
      : p_(values.empty() ? nullptr : std::make_unique<std::vector<T>>(std::move(values))) {}
  BoxedList(const BoxedList& o)
      : p_(o.empty() ? nullptr : std::make_unique<std::vector<T>>(*o.p_)) {}
  BoxedList(BoxedList&&) noexcept = default;
  BoxedList& operator=(const BoxedList& o) {
    if (this != &o) *this = BoxedList(o);
    return *this;
  }
  BoxedList& operator=(BoxedList&&) noexcept = default;

  size_t size() const { return p_ ? p_->size() : 0; }
  bool empty() const { return size() == 0; }
  void clear() { p_.reset(); }
  void reserve(size_t n) {
    if (n > 0) list().reserve(n);
  }
  void resize(size_t n) {
    if (n == 0) return clear();
    list().resize(n);
  }

  T* data() { return p_ ? p_->data() : nullptr; }
  const T* data() const { return p_ ? p_->data() : nullptr; }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  T& operator[](size_t i) { return (*p_)[i]; }
  const T& operator[](size_t i) const { return (*p_)[i]; }
  T& at(size_t i) {
    if (i >= size()) throw std::out_of_range("BoxedList::at");
    return (*p_)[i];
  }
  const T& at(size_t i) const { return vec().at(i); }
  T& front() { return p_->front(); }
  const T& front() const { return p_->front(); }
  T& back() { return p_->back(); }
  const T& back() const { return p_->back(); }

  template <class... A>
  T& emplace_back(A&&... a) {
    return list().emplace_back(std::forward<A>(a)...);
  }
  void push_back(const T& v) { list().push_back(v); }
  void push_back(T&& v) { list().push_back(std::move(v)); }
  void pop_back() { erase(end() - 1); }

  iterator insert(const_iterator at, T v) {
    const difference_type i = at - begin();
    list().insert(p_->begin() + i, std::move(v));
    return begin() + i;
  }
  template <class It>
  iterator insert(const_iterator at, It first, It last) {
    const difference_type i = at - begin();
    if (first != last) list().insert(p_->begin() + i, first, last);
    return begin() + i;
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  // The list emptied lets its box go, so that an empty list is always null.
  iterator erase(const_iterator first, const_iterator last) {
    const difference_type i = first - begin();
    if (first == last) return begin() + i;
    p_->erase(p_->begin() + i, p_->begin() + (last - begin()));
    if (p_->empty()) p_.reset();
    return begin() + i;
  }

  // The list as a vector, for calls that take one; an empty list is the
  // one empty vector.
  const std::vector<T>& vec() const { return p_ ? *p_ : none(); }
  operator const std::vector<T>&() const { return vec(); }

  friend bool operator==(const BoxedList& a, const BoxedList& b) { return a.vec() == b.vec(); }

 private:
  static const std::vector<T>& none() {
    static const std::vector<T> empty;
    return empty;
  }
  std::vector<T>& list() {
    if (!p_) p_ = std::make_unique<std::vector<T>>();
    return *p_;
  }

  std::unique_ptr<std::vector<T>> p_;
};

}  // namespace tulvo::jsonform
