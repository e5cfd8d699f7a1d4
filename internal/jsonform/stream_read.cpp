#include "internal/jsonform/stream_read.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include <simdjson.h>

namespace tulvo::jsonform::detail {

using Kind = Scalar::Kind;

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

const SlotOps kSkipSlot{[](void*, const Scalar&) {}, [](void*, bool, std::size_t, Frame&) {}};

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// simdjson holds whole numbers from 0 that fit int64 as int64; the DOM
// reader holds them unsigned.
Scalar scalarOf(element e) {
  switch (e.type()) {
    case element_type::INT64:
      if (int64_t i = e.get_int64().value_unsafe(); i < 0)
        return {.kind = Kind::integer, .integer = i};
      else
        return {.kind = Kind::whole, .whole = static_cast<uint64_t>(i)};
    case element_type::UINT64:
      return {.kind = Kind::whole, .whole = e.get_uint64().value_unsafe()};
    case element_type::DOUBLE:
      return {.kind = Kind::fraction, .fraction = e.get_double().value_unsafe()};
    case element_type::STRING:
      return {.kind = Kind::text, .text = e.get_string().value_unsafe()};
    case element_type::BOOL:
      return {.kind = Kind::boolean, .flag = e.get_bool().value_unsafe()};
    default:
      return {};
  }
}

// A value taken whole, as the DOM reader builds it: a key given twice
// keeps the last value.
void gather(element e, nlohmann::json& j) {
  switch (e.type()) {
    case element_type::ARRAY: {
      simdjson::dom::array a = e.get_array().value_unsafe();
      j = nlohmann::json::array();
      auto& list = j.get_ref<nlohmann::json::array_t&>();
      list.reserve(a.size());
      for (element v : a) gather(v, list.emplace_back());
      return;
    }
    case element_type::OBJECT: {
      simdjson::dom::object o = e.get_object().value_unsafe();
      j = nlohmann::json::object();
      for (auto [k, v] : o) gather(v, j[std::string(k)]);
      return;
    }
    default:
      take(scalarOf(e), j);
  }
}

// Reads the parsed value into the slot, and what it holds into the slots
// its frame gives; what a slot skips is not walked, as the parse has
// checked all of it.
void walk(element e, Slot s) {
  switch (e.type()) {
    case element_type::ARRAY: {
      simdjson::dom::array a = e.get_array().value_unsafe();
      Frame f;
      s.ops->open(s.target, false, a.size(), f);
      if (f.ops) {
        for (element v : a) walk(v, f.ops->element(f));
      } else if (f.gather) {
        gather(e, *f.gather);
      }
      return;
    }
    case element_type::OBJECT: {
      simdjson::dom::object o = e.get_object().value_unsafe();
      Frame f;
      s.ops->open(s.target, true, 0, f);
      if (f.ops) {
        for (auto [k, v] : o) walk(v, f.ops->key(f, k));
      } else if (f.gather) {
        gather(e, *f.gather);
      }
      return;
    }
    default:
      s.ops->scalar(s.target, scalarOf(e));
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

static_assert(kReadPadding >= simdjson::SIMDJSON_PADDING);

bool readStream(std::string_view text, std::size_t spare, Slot root) {
  Borrowed b;
  if (!b.parser) return false;
  // simdjson reads past the end of its input: text without the room is
  // copied into the parser's own padded buffer, reused.
  element doc;
  if (b.parser->parse(text.data(), text.size(), spare < kReadPadding).get(doc) != simdjson::SUCCESS)
    return false;
  try {
    walk(doc, root);
  } catch (const GiveUp&) {
    return false;
  }
  return true;
}

}  // namespace tulvo::jsonform::detail
