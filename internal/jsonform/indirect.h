// Indirect<T>: an optional record kept on the heap, copied deeply. Records use it
// for large optional members so that the records holding them stay small.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "internal/jsonform/carver.h"

namespace tulvo::jsonform {

template <class T>
class Indirect {
 public:
  Indirect() = default;
  Indirect(T v) : p_(make(std::move(v))) {}
  Indirect(const Indirect& o) : p_(o.p_ ? make(*o.p_) : nullptr) {}
  Indirect(Indirect&&) noexcept = default;
  Indirect& operator=(const Indirect& o) {
    if (this != &o) p_.reset(o.p_ ? make(*o.p_) : nullptr);
    return *this;
  }
  Indirect& operator=(Indirect&&) noexcept = default;

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }

  // A fresh record is default-initialised, which sets each member to its
  // default without zeroing the whole record first.
  template <class... A>
  T& emplace(A&&... a) {
    p_.reset(make(std::forward<A>(a)...));
    return *p_;
  }
  // The same, carved beside the other records of a read.
  T& emplaceCarved(detail::Carver& carver) {
    p_.reset(build(carver.carve(sizeof(T))));
    return *p_;
  }
  void reset() { p_.reset(); }

  // Deep: two boxes are equal when both are empty or their contents are.
  friend bool operator==(const Indirect& a, const Indirect& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  struct Release {
    void operator()(T* p) const {
      p->~T();
      detail::Carver::release(p);
    }
  };

  template <class... A>
  static T* build(void* at, A&&... a) {
    static_assert(alignof(T) <= detail::Carver::kAlign);
    try {
      if constexpr (sizeof...(A) == 0 && requires { T::fields(); })
        return new (at) T;
      else
        return new (at) T(std::forward<A>(a)...);
    } catch (...) {
      detail::Carver::release(at);
      throw;
    }
  }
  template <class... A>
  static T* make(A&&... a) {
    return build(detail::Carver::alone(sizeof(T)), std::forward<A>(a)...);
  }

  std::unique_ptr<T, Release> p_;
};

}  // namespace tulvo::jsonform
