// BoxedText: a text kept behind one pointer, null while it is empty, and
// copied deeply like a std::string. Records use it for texts that most of
// them leave empty, so that each costs the record a pointer, not a
// string's four words.
//
// It reads as a const std::string& or a std::string_view wherever one is
// asked for, and takes any text.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace tulvo::jsonform {

class BoxedText {
 public:
  BoxedText() = default;
  BoxedText(std::string s)
      : p_(s.empty() ? nullptr : std::make_unique<std::string>(std::move(s))) {}
  BoxedText(std::string_view s) : BoxedText(std::string(s)) {}
  BoxedText(const char* s) : BoxedText(std::string_view(s)) {}
  BoxedText(const BoxedText& o) : BoxedText(o.str()) {}
  BoxedText(BoxedText&&) noexcept = default;
  BoxedText& operator=(const BoxedText& o) {
    if (this != &o) *this = BoxedText(o);
    return *this;
  }
  BoxedText& operator=(BoxedText&&) noexcept = default;

  bool empty() const { return !p_; }
  size_t size() const { return p_ ? p_->size() : 0; }
  void clear() { p_.reset(); }
  // Replaces the text, reusing its box when it has one.
  void assign(std::string_view s) {
    if (s.empty())
      p_.reset();
    else if (p_)
      p_->assign(s);
    else
      p_ = std::make_unique<std::string>(s);
  }
  BoxedText& operator+=(std::string_view s) {
    if (p_)
      p_->append(s);
    else
      assign(s);
    return *this;
  }

  // An empty text is the one empty string.
  const std::string& str() const { return p_ ? *p_ : none(); }
  const char* c_str() const { return str().c_str(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }

  friend bool operator==(const BoxedText& a, std::string_view b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const BoxedText& t) { return out << t.str(); }

 private:
  static const std::string& none() {
    static const std::string empty;
    return empty;
  }

  std::unique_ptr<std::string> p_;
};

}  // namespace tulvo::jsonform
