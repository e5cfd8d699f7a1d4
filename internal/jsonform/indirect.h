// Indirect<T>: an optional record kept on the heap, copied deeply. Records use it
// for large optional members so that the records holding them stay small.
#pragma once

#include <memory>
#include <utility>

namespace tulvo::jsonform {

template <class T>
class Indirect {
 public:
  Indirect() = default;
  Indirect(T v) : p_(std::make_unique<T>(std::move(v))) {}
  Indirect(const Indirect& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Indirect(Indirect&&) noexcept = default;
  Indirect& operator=(const Indirect& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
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
    if constexpr (sizeof...(A) == 0 && requires { T::fields(); })
      p_ = std::make_unique_for_overwrite<T>();
    else
      p_ = std::make_unique<T>(std::forward<A>(a)...);
    return *p_;
  }
  void reset() { p_.reset(); }

  // Deep: two boxes are equal when both are empty or their contents are.
  friend bool operator==(const Indirect& a, const Indirect& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace tulvo::jsonform
