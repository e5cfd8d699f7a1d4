#include "internal/jsonform/stream_read.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include <simdjson.h>

namespace tulvo::jsonform::detail {

using Kind = Scalar::Kind;

void take(const Scalar& e, bool& v) {
  if (e.kind == Kind::null) return;
  if (e.kind != Kind::boolean) throw GiveUp{};
  v = e.flag;
}

void take(const Scalar& e, int64_t& v) {
  switch (e.kind) {
    case Kind::null:
      return;
    case Kind::whole:
      if (e.whole > static_cast<uint64_t>(kMaxInt)) throw GiveUp{};
      v = static_cast<int64_t>(e.whole);
      return;
    case Kind::integer:
      if (e.integer > kMaxInt || e.integer < -kMaxInt) throw GiveUp{};
      v = e.integer;
      return;
    case Kind::fraction: {
      double d = e.fraction;
      if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > static_cast<double>(kMaxInt))
        throw GiveUp{};
      v = static_cast<int64_t>(d);
      return;
    }
    default:
      throw GiveUp{};
  }
}

void take(const Scalar& e, double& v) {
  switch (e.kind) {
    case Kind::null:
      return;
    case Kind::whole:
      v = static_cast<double>(e.whole);
      return;
    case Kind::integer:
      v = static_cast<double>(e.integer);
      return;
    case Kind::fraction:
      if (!std::isfinite(e.fraction)) throw GiveUp{};
      v = e.fraction;
      return;
    default:
      throw GiveUp{};
  }
}

void take(const Scalar& e, std::string& v) {
  if (e.kind == Kind::null) return;
  if (e.kind != Kind::text) throw GiveUp{};
  v.assign(e.text);
}

void take(const Scalar& e, nlohmann::json& v) {
  switch (e.kind) {
    case Kind::null:
      v = nullptr;
      return;
    case Kind::boolean:
      v = e.flag;
      return;
    case Kind::integer:
      v = e.integer;
      return;
    case Kind::whole:
      v = e.whole;
      return;
    case Kind::fraction:
      v = e.fraction;
      return;
    case Kind::text:
      v = std::string(e.text);
      return;
  }
}

const SlotOps kSkipSlot{[](void*, const Scalar&) {},
                        [](void*, bool, std::size_t, StreamReader& r) { r.skip(); }};

void StreamReader::build(nlohmann::json& j, bool object) {
  j = object ? nlohmann::json::object() : nlohmann::json::array();
  built_.push_back(&j);
}

Slot StreamReader::next() {
  if (frames_.empty()) return root_;
  Frame& f = frames_.back();
  return f.ops->element ? f.ops->element(f) : f.pending;
}

nlohmann::json* StreamReader::nextBuilt() {
  nlohmann::json& top = *built_.back();
  if (top.is_object()) return builtMember_;
  return &top.get_ref<nlohmann::json::array_t&>().emplace_back();
}

void StreamReader::scalar(const Scalar& e) {
  if (skipping_) return;
  if (!built_.empty()) {
    take(e, *nextBuilt());
    return;
  }
  Slot s = next();
  s.ops->scalar(s.target, e);
}

void StreamReader::open(bool object, std::size_t size) {
  if (++depth_ > kMaxDepth) throw GiveUp{};
  if (skipping_) {
    ++skipping_;
  } else if (!built_.empty()) {
    build(*nextBuilt(), object);
  } else {
    Slot s = next();
    s.ops->open(s.target, object, size, *this);
  }
}

void StreamReader::key(std::string_view key) {
  if (skipping_) return;
  if (!built_.empty()) {
    builtMember_ = &(*built_.back())[std::string(key)];
    return;
  }
  Frame& f = frames_.back();
  f.pending = f.ops->key(f, key);
}

void StreamReader::close() {
  --depth_;
  if (skipping_)
    --skipping_;
  else if (!built_.empty())
    built_.pop_back();
  else
    frames_.pop_back();
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Hands the parsed values to the reader in document order. simdjson holds
// whole numbers from 0 that fit int64 as int64; the DOM reader holds them
// unsigned.
void walk(element e, StreamReader& r) {
  switch (e.type()) {
    case element_type::ARRAY: {
      simdjson::dom::array a = e.get_array().value_unsafe();
      r.open(false, a.size());
      for (element v : a) walk(v, r);
      r.close();
      return;
    }
    case element_type::OBJECT: {
      simdjson::dom::object o = e.get_object().value_unsafe();
      r.open(true, 0);
      for (auto [k, v] : o) {
        r.key(k);
        walk(v, r);
      }
      r.close();
      return;
    }
    case element_type::INT64:
      if (int64_t i = e.get_int64().value_unsafe(); i < 0)
        r.scalar({.kind = Kind::integer, .integer = i});
      else
        r.scalar({.kind = Kind::whole, .whole = static_cast<uint64_t>(i)});
      return;
    case element_type::UINT64:
      r.scalar({.kind = Kind::whole, .whole = e.get_uint64().value_unsafe()});
      return;
    case element_type::DOUBLE:
      r.scalar({.kind = Kind::fraction, .fraction = e.get_double().value_unsafe()});
      return;
    case element_type::STRING:
      r.scalar({.kind = Kind::text, .text = e.get_string().value_unsafe()});
      return;
    case element_type::BOOL:
      r.scalar({.kind = Kind::boolean, .flag = e.get_bool().value_unsafe()});
      return;
    case element_type::NULL_VALUE:
      r.scalar({});
      return;
  }
}

// A parser keeps its buffers sized to the largest document it has read, so
// parsers are reused across threads (the server runs one per connection);
// a few are kept, none that grew for a document past kKeptCapacity (a
// 20,000-clip timeline is 14 MB). Each refuses nesting past kMaxDepth itself, so the walk's
// recursion stays bounded.
class Parsers {
 public:
  std::unique_ptr<simdjson::dom::parser> take() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        auto p = std::move(idle_.back());
        idle_.pop_back();
        return p;
      }
    }
    auto p = std::make_unique<simdjson::dom::parser>();
    if (p->allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, kMaxDepth) != simdjson::SUCCESS)
      return nullptr;
    return p;
  }

  void give(std::unique_ptr<simdjson::dom::parser> p) {
    if (p->capacity() > kKeptCapacity) return;
    std::lock_guard lock(mu_);
    if (idle_.size() < kKept) idle_.push_back(std::move(p));
  }

 private:
  static constexpr std::size_t kKept = 2;
  static constexpr std::size_t kKeptCapacity = std::size_t{16} << 20;
  std::mutex mu_;
  std::vector<std::unique_ptr<simdjson::dom::parser>> idle_;
};

// Never destroyed: threads still reading at exit keep a pool to return to.
Parsers& parsers() {
  static Parsers& pool = *new Parsers;
  return pool;
}

struct Borrowed {
  std::unique_ptr<simdjson::dom::parser> parser = parsers().take();
  ~Borrowed() {
    if (parser) parsers().give(std::move(parser));
  }
};

}  // namespace

bool readStream(std::string_view text, Slot root) {
  Borrowed b;
  if (!b.parser) return false;
  // simdjson reads past the end of its input, so the parser copies the text
  // into its own padded buffer: one copy, reused, against rebuilding a DOM.
  element doc;
  if (b.parser->parse(text.data(), text.size()).get(doc) != simdjson::SUCCESS) return false;
  StreamReader r(root);
  try {
    walk(doc, r);
  } catch (const GiveUp&) {
    return false;
  }
  return true;
}

}  // namespace tulvo::jsonform::detail
