// Reading JSON with a bound on its nesting, for every text that comes from
// outside (files, request bodies, the lines of agent and helper programs):
// a value nested deeper would exhaust the stack of whatever walks it after,
// its copy and its dump included.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::jsonform {

// The DOM builder that stops past kMaxDepth levels, of nlohmann::json or
// nlohmann::ordered_json.
template <class J>
class BoundedDom : public nlohmann::detail::json_sax_dom_parser<J> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<J>;
  explicit BoundedDom(J& j) : Base(j, true) {}
  bool start_object(std::size_t n) { return deeper() && Base::start_object(n); }
  bool start_array(std::size_t n) { return deeper() && Base::start_array(n); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  bool tooDeep() const { return tooDeep_; }

 private:
  bool deeper() {
    if (++depth_ <= kMaxDepth) return true;
    tooDeep_ = true;
    return false;
  }
  int depth_ = 0;
  bool tooDeep_ = false;
};

// The library's message without its "[json.exception.parse_error.101] " tag.
inline std::string untagged(std::string_view msg) {
  if (auto p = msg.find("] "); msg.starts_with("[json.exception.") && p != msg.npos)
    msg.remove_prefix(p + 2);
  return std::string(msg);
}

// Parses the text as one JSON value, white space alone around it; refuses
// nesting deeper than kMaxDepth levels. The decoder's message on failure.
// parse (record.h) is this reader for nlohmann::json.
template <class J>
errs::Result<J> parseAs(std::string_view text) {
  J j;
  BoundedDom<J> dom(j);
  try {
    const bool ok = J::sax_parse(text.begin(), text.end(), &dom);
    if (dom.tooDeep())
      return errs::Error("the JSON nests deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!ok) return errs::Error("the text is not JSON");
  } catch (const nlohmann::json::exception& e) {
    return errs::Error(untagged(e.what()));
  }
  return j;
}

}  // namespace tulvo::jsonform
