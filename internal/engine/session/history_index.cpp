// Reading history/<id>/index.json at open without building the commands of
// its entries, and finding the log entries that repeat an undo or redo
// entry, so that an open makes one step of the two.
#include <simdjson.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

namespace od = simdjson::ondemand;

// The text of the string that starts after the quote at from, as it lies
// in the bytes, when it holds no escape: the parse has checked its UTF-8
// and that no control character stands in it. end bounds the search.
bool plain(const char* from, const char* end, std::string_view& out) {
  const auto* quote =
      static_cast<const char*>(std::memchr(from, '"', static_cast<size_t>(end - from)));
  if (!quote) return false;
  const size_t size = static_cast<size_t>(quote - from);
  if (std::memchr(from, '\\', size)) return false;
  out = std::string_view(from, size);
  return true;
}

// A field's key; one spelt with escapes is the record reader's to read.
bool keyOf(od::field& field, const char* end, std::string_view& out) {
  return plain(field.key().raw(), end, out);
}

// The readers below say only whether they took the value; anything they
// don't take sends the whole text to the record reader, which refuses it
// with its own words or reads what it allows (nulls, spellings of numbers).
// A string with escapes is unescaped into owned.
bool take(od::value v, std::string_view& out, std::deque<std::string>& owned) {
  const std::string_view token = v.raw_json_token();
  if (token.empty() || token[0] != '"') return false;
  if (plain(token.data() + 1, token.data() + token.size(), out)) return true;
  std::string_view s;
  if (v.get_string().get(s)) return false;
  out = owned.emplace_back(s);
  return true;
}

bool take(od::value v, int64_t& out) {
  int64_t n = 0;
  if (v.get_int64().get(n) || n > jsonform::kMaxInt || n < -jsonform::kMaxInt) return false;
  out = n;
  return true;
}

// Whether the value, with all it holds, is well-formed JSON within the
// reader's nesting depth.
bool wellFormed(od::value v, int depth, const char* end) {
  if (depth > jsonform::kMaxDepth) return false;
  od::json_type type;
  if (v.type().get(type)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object o;
      if (v.get_object().get(o)) return false;
      for (auto f : o) {
        od::field field;
        std::string_view key;
        if (std::move(f).get(field)) return false;
        if (!keyOf(field, end, key) && field.unescaped_key().get(key)) return false;
        if (!wellFormed(field.value(), depth + 1, end)) return false;
      }
      return true;
    }
    case od::json_type::array: {
      od::array a;
      if (v.get_array().get(a)) return false;
      for (auto e : a) {
        od::value element;
        if (e.get(element) || !wellFormed(element, depth + 1, end)) return false;
      }
      return true;
    }
    case od::json_type::string: {
      const std::string_view token = v.raw_json_token();
      std::string_view s;
      return plain(token.data() + 1, token.data() + token.size(), s) || !v.get_string().get(s);
    }
    case od::json_type::number: {
      od::number n;
      return !v.get_number().get(n);
    }
    case od::json_type::boolean: {
      bool b = false;
      return !v.get_bool().get(b);
    }
    case od::json_type::null: {
      bool null = false;
      return !v.is_null().get(null) && null;
    }
  }
  return false;
}

// JSON's whitespace.
bool space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Where the value whose first token was at start lies in the bytes from
// base, read through: from there to the next token, less the whitespace
// before it.
bool partFrom(const char* base, const char* start, od::value& v, indexPart& out) {
  const char* end = nullptr;
  if (v.current_location().get(end)) return false;
  while (end > start && space(end[-1])) --end;
  out = {static_cast<size_t>(start - base), static_cast<size_t>(end - start)};
  return true;
}

// An entry's commands as the text of their list, empty for none; the
// depth is the list's.
bool commandsOf(const char* base, const char* end, od::value v, indexPart& out, int depth) {
  const char* start = v.raw_json_token().data();
  od::array a;
  if (v.get_array().get(a)) return false;
  size_t n = 0;
  for (auto e : a) {
    od::value element;
    if (e.get(element) || !wellFormed(element, depth + 1, end)) return false;
    ++n;
  }
  if (n == 0) {
    out = {};
    return true;
  }
  return partFrom(base, start, v, out);
}

// The keys of an entry.
enum class key : uint8_t { other, rev, label, by, agent, time, ops, before, after, yours, undo };

key whichKey(std::string_view k) {
  static constexpr std::pair<std::string_view, key> names[] = {
      {"rev", key::rev},     {"label", key::label}, {"by", key::by},         {"agent", key::agent},
      {"time", key::time},   {"ops", key::ops},     {"before", key::before}, {"after", key::after},
      {"yours", key::yours}, {"undo", key::undo}};
  // The first letter first: the whole names are compared for one or two.
  for (const auto& [name, which] : names)
    if (k.size() == name.size() && k[0] == name[0] && k == name) return which;
  return key::other;
}

// An undo, redo or log entry, at the depth of the entries.
bool entryOf(const char* base, const char* end, od::value v, indexRead& h, indexEntry& e, bool log,
             int depth) {
  const char* start = v.raw_json_token().data();
  od::object o;
  if (v.get_object().get(o)) return false;
  uint32_t seen = 0;  // a key given twice is the record reader's to settle
  for (auto f : o) {
    od::field field;
    std::string_view name;
    if (std::move(f).get(field) || !keyOf(field, end, name)) return false;
    od::value value = field.value();
    const key k = whichKey(name);
    bool ok = false;
    switch (k) {
      case key::rev:
        ok = take(value, e.rev);
        break;
      case key::label:
        ok = take(value, e.label, h.owned);
        break;
      case key::by:
        ok = take(value, e.by, h.owned);
        break;
      case key::agent:
        ok = take(value, e.agent, h.owned);
        break;
      case key::time:
        ok = take(value, e.time, h.owned);
        break;
      case key::ops:
        ok = commandsOf(base, end, value, e.ops, depth + 1);
        break;
      case key::before:
        ok = !log && take(value, e.before, h.owned);
        break;
      case key::after:
        ok = !log && take(value, e.after, h.owned);
        break;
      case key::yours:
        ok = log && take(value, e.yours);
        break;
      case key::undo: {
        // Whether a logged step put back a stored timeline is whether it
        // has commands.
        bool undo = false;
        ok = log && !value.get_bool().get(undo);
        break;
      }
      case key::other:
        // A key the record does not list would stay in the entry's bytes;
        // the record reader leaves it out.
        break;
    }
    const uint32_t bit = 1u << static_cast<int>(k);
    if (!ok || (seen & bit)) return false;
    seen |= bit;
  }
  return partFrom(base, start, v, e.text);
}

bool entriesOf(const char* base, const char* end, od::value v, indexRead& h,
               std::vector<indexEntry>& out, bool log) {
  od::array a;
  if (v.get_array().get(a)) return false;
  for (auto e : a) {
    od::value element;
    if (e.get(element) || !entryOf(base, end, element, h, out.emplace_back(), log, 3)) return false;
  }
  return true;
}

bool quickRead(std::string_view text, indexRead& h) {
  thread_local od::parser parser;
  auto bytes = std::make_shared<std::string>();
  bytes->reserve(text.size() + simdjson::SIMDJSON_PADDING);
  bytes->assign(text);
  const char* base = bytes->data();
  const char* end = base + bytes->size();
  h.bytes = bytes;
  od::document doc;
  od::object root;
  if (parser.iterate(base, bytes->size(), bytes->capacity()).get(doc) || doc.get_object().get(root))
    return false;
  uint32_t seen = 0;
  for (auto f : root) {
    od::field field;
    std::string_view key;
    if (std::move(f).get(field) || !keyOf(field, end, key)) return false;
    od::value value = field.value();
    int bit = 0;
    bool ok = false;
    if (key == "rev") {
      bit = 1, ok = take(value, h.rev);
    } else if (key == "updated") {
      std::string_view updated;
      bit = 2, ok = take(value, updated, h.owned);
      h.updated = updated;
    } else if (key == "undo") {
      bit = 3, ok = entriesOf(base, end, value, h, h.undo, false);
    } else if (key == "redo") {
      bit = 4, ok = entriesOf(base, end, value, h, h.redo, false);
    } else if (key == "log") {
      bit = 5, ok = entriesOf(base, end, value, h, h.log, true);
    } else {
      ok = wellFormed(value, 2, end);
    }
    if (!ok || (bit && (seen & (1u << bit)))) return false;
    seen |= 1u << bit;
  }
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// The index as the record reader reads it, each entry to be encoded afresh
// when written, as it was before the reader here.
errs::Status fullRead(std::string_view text, indexRead& h) {
  diskHistory d;
  if (errs::Status s = jsonform::fromJSON(text, d); !s) return s;
  auto bytes = std::make_shared<std::string>();
  auto textOf = [&](const std::vector<Op>& ops) -> indexPart {
    if (ops.empty()) return {};
    const size_t at = bytes->size();
    jsonform::appendJSON(*bytes, ops);
    return {at, bytes->size() - at};
  };
  auto own = [&](std::string& s) -> std::string_view { return h.owned.emplace_back(std::move(s)); };
  h.rev = d.rev;
  h.updated = std::move(d.updated);
  for (const auto& [from, into] : {std::pair{&d.undo, &h.undo}, std::pair{&d.redo, &h.redo}})
    for (diskStep& s : *from)
      into->push_back(indexEntry{.rev = s.rev,
                                 .label = own(s.label),
                                 .by = own(s.by),
                                 .agent = own(s.agent),
                                 .time = own(s.time),
                                 .ops = textOf(s.ops),
                                 .before = own(s.before),
                                 .after = own(s.after)});
  for (StepInfo& i : d.log)
    h.log.push_back(indexEntry{.rev = i.rev,
                               .label = own(i.label),
                               .by = own(i.by),
                               .agent = own(i.agent),
                               .time = own(i.time),
                               .ops = textOf(i.ops),
                               .yours = i.yours});
  h.bytes = std::move(bytes);
  return {};
}

// Whether two entries' commands are the same: the same text, or texts
// that read as the same commands.
bool sameCommands(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  std::vector<Op> x, y;
  return jsonform::fromJSON(a, x) && jsonform::fromJSON(b, y) && x == y;
}

}  // namespace

errs::Status readIndex(std::string_view text, indexRead& h, std::vector<size_t>* twins) {
  h = indexRead{};
  if (twins) twins->clear();
  if (!quickRead(text, h)) {
    h = indexRead{};
    if (errs::Status s = fullRead(text, h); !s) return s;
  }
  if (!twins) return {};

  const size_t undos = h.undo.size();
  auto entry = [&](size_t k) -> const indexEntry& {
    return k < undos ? h.undo[k] : h.redo[k - undos];
  };
  std::unordered_map<int64_t, size_t> byRev;  // the first entry of each revision
  for (size_t k = 0; k < undos + h.redo.size(); ++k) byRev.try_emplace(entry(k).rev, k);
  twins->assign(h.log.size(), 0);
  for (size_t n = 0; n < h.log.size(); ++n) {
    indexEntry& i = h.log[n];
    auto it = byRev.find(i.rev);
    if (it == byRev.end()) continue;
    const indexEntry& d = entry(it->second);
    if (d.label != i.label || d.by != i.by || d.agent != i.agent || d.time != i.time ||
        !sameCommands(h.of(d.ops), h.of(i.ops)))
      continue;
    (*twins)[n] = it->second + 1;
    i.ops = {};  // its step holds them
  }
  return {};
}

bool layoutOf(std::string_view laid, std::string_view compact) {
  if (compact.size() > laid.size()) return false;
  auto out = std::make_unique_for_overwrite<char[]>(laid.size() + simdjson::SIMDJSON_PADDING);
  size_t n = 0;
  if (simdjson::minify(laid.data(), laid.size(), out.get(), n)) return false;
  return std::string_view(out.get(), n) == compact;
}

}  // namespace tulvo::engine
