#include "internal/gpu/wire/json_tree.h"

#include <nlohmann/json.hpp>

namespace tulvo::gpu {
namespace {

// Builds the tree from the parser's events; open holds the containers
// being filled, the innermost last.
class TreeBuilder {
 public:
  using json = nlohmann::json;

  bool null() { return put(JsonTree{}); }
  bool boolean(bool b) {
    JsonTree v{.kind = JsonTree::Kind::boolean, .flag = b};
    return put(std::move(v));
  }
  bool number_integer(json::number_integer_t i) {
    if (i >= 0) return number_unsigned(static_cast<std::uint64_t>(i));
    JsonTree v{.kind = JsonTree::Kind::integer, .integer = i};
    return put(std::move(v));
  }
  bool number_unsigned(json::number_unsigned_t u) {
    JsonTree v{.kind = JsonTree::Kind::unsignedInteger, .unsignedInteger = u};
    return put(std::move(v));
  }
  bool number_float(json::number_float_t, const json::string_t& spelling) {
    JsonTree v{.kind = JsonTree::Kind::number, .text = spelling};
    return put(std::move(v));
  }
  bool string(json::string_t& s) {
    JsonTree v{.kind = JsonTree::Kind::string, .text = std::move(s)};
    return put(std::move(v));
  }
  bool binary(json::binary_t&) { return false; }  // JSON text holds none
  bool start_object(std::size_t) { return open(JsonTree::Kind::object); }
  bool key(json::string_t& k) {
    open_.back()->keys.push_back(std::move(k));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(JsonTree::Kind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // The message without nlohmann's "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    auto tag = what.find("] ");
    error_ = std::string(tag == std::string_view::npos ? what : what.substr(tag + 2));
    return false;
  }

  JsonTree root;
  std::string error_;

 private:
  // Puts a value where the next one goes: the root or the innermost
  // container. Only the innermost container grows while it is open, so the
  // pointers to the outer ones stay valid.
  JsonTree* place(JsonTree v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    auto& items = open_.back()->items;
    items.push_back(std::move(v));
    return &items.back();
  }
  bool put(JsonTree v) {
    place(std::move(v));
    return true;
  }
  bool open(JsonTree::Kind kind) {
    if (static_cast<int>(open_.size()) >= kMaxNesting) {
      error_ = "recursion limit exceeded";
      return false;
    }
    open_.push_back(place(JsonTree{.kind = kind}));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<JsonTree*> open_;
};

}  // namespace

errs::Result<JsonTree> ParseTree(std::string_view text) {
  TreeBuilder b;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &b)) return errs::Error(b.error_);
  return std::move(b.root);
}

}  // namespace tulvo::gpu
