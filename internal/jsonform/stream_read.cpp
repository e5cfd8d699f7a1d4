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

void gather(const Tape& t, std::size_t i, nlohmann::json& j) {
  switch (t.type(i)) {
    case '[': {
      j = nlohmann::json::array();
      auto& list = j.get_ref<nlohmann::json::array_t&>();
      list.reserve(t.count(i));
      for (std::size_t e = i + 1; t.type(e) != ']'; e = t.after(e))
        gather(t, e, list.emplace_back());
      return;
    }
    case '{':
      j = nlohmann::json::object();
      for (std::size_t k = i + 1; t.type(k) != '}'; k = t.after(k + 1))
        gather(t, k + 1, j[std::string(t.text(k))]);
      return;
    default:
      take(t.scalar(i), j);
  }
}

namespace {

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

bool readStream(std::string_view text, std::size_t spare,
                void (*read)(const Tape& t, std::size_t i, void* target), void* target) {
  Borrowed b;
  if (!b.parser) return false;
  // simdjson reads past the end of its input: text without the room is
  // copied into the parser's own padded buffer, reused.
  simdjson::dom::element doc;
  if (b.parser->parse(text.data(), text.size(), spare < kReadPadding).get(doc) != simdjson::SUCCESS)
    return false;
  // The root word leads the tape; the document's value follows it.
  Carver carver;
  CarvingHere here(carver);
  const Tape tape{b.parser->doc.tape.get(), b.parser->doc.string_buf.get(), &carver};
  try {
    read(tape, 1, target);
  } catch (const GiveUp&) {
    return false;
  }
  return true;
}

}  // namespace tulvo::jsonform::detail
