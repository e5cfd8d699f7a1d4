// Reading history/<id>/index.json at open without building the commands of
// its entries, and finding the log entries that repeat an undo or redo
// entry, so that an open makes one step of the two.
#include <simdjson.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

namespace od = simdjson::ondemand;

// The readers below say only whether they took the value; anything they
// don't take sends the whole text to the record reader, which refuses it
// with its own words or reads what it allows (nulls, spellings of numbers).
bool take(od::value v, std::string& out) {
  std::string_view s;
  if (v.get_string().get(s)) return false;
  out.assign(s);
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
bool wellFormed(od::value v, int depth) {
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
        if (std::move(f).get(field) || field.unescaped_key().get(key) || !wellFormed(field.value(), depth + 1))
          return false;
      }
      return true;
    }
    case od::json_type::array: {
      od::array a;
      if (v.get_array().get(a)) return false;
      for (auto e : a) {
        od::value element;
        if (e.get(element) || !wellFormed(element, depth + 1)) return false;
      }
      return true;
    }
    case od::json_type::string: {
      std::string_view s;
      return !v.get_string().get(s);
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

// The bytes of a value whose first token was at start, read through:
// from there to the next token, less the whitespace before it.
bool bytesFrom(const char* start, od::value& v, std::string& out) {
  const char* end = nullptr;
  if (v.current_location().get(end)) return false;
  while (end > start && (end[-1] == ' ' || end[-1] == '\n' || end[-1] == '\r' || end[-1] == '\t'))
    --end;
  out.assign(start, end);
  return true;
}

// An entry's commands as the text of their list, empty for none; the
// depth is the list's.
bool commandsOf(od::value v, std::string& out, int depth) {
  const char* start = v.raw_json_token().data();
  od::array a;
  if (v.get_array().get(a)) return false;
  size_t n = 0;
  for (auto e : a) {
    od::value element;
    if (e.get(element) || !wellFormed(element, depth + 1)) return false;
    ++n;
  }
  if (n == 0) {
    out.clear();
    return true;
  }
  return bytesFrom(start, v, out);
}

// An undo, redo or log entry, at the depth of the entries.
bool entryOf(od::value v, indexEntry& e, bool log, int depth) {
  const char* start = v.raw_json_token().data();
  od::object o;
  if (v.get_object().get(o)) return false;
  uint32_t seen = 0;  // a key given twice is the record reader's to settle
  for (auto f : o) {
    od::field field;
    std::string_view key;
    if (std::move(f).get(field) || field.unescaped_key().get(key)) return false;
    od::value value = field.value();
    int bit = 0;
    bool ok = false;
    if (key == "rev") {
      bit = 1, ok = take(value, e.rev);
    } else if (key == "label") {
      bit = 2, ok = take(value, e.label);
    } else if (key == "by") {
      bit = 3, ok = take(value, e.by);
    } else if (key == "agent") {
      bit = 4, ok = take(value, e.agent);
    } else if (key == "time") {
      bit = 5, ok = take(value, e.time);
    } else if (key == "ops") {
      bit = 6, ok = commandsOf(value, e.ops, depth + 1);
    } else if (!log && key == "before") {
      bit = 7, ok = take(value, e.before);
    } else if (!log && key == "after") {
      bit = 8, ok = take(value, e.after);
    } else if (log && key == "yours") {
      bit = 9, ok = take(value, e.yours);
    } else if (log && key == "undo") {
      // Whether a logged step put back a stored timeline is whether it
      // has commands.
      bool undo = false;
      bit = 10, ok = !value.get_bool().get(undo);
    }
    // A key the record does not list would stay in the entry's bytes; the
    // record reader leaves it out.
    if (!ok || (bit && (seen & (1u << bit)))) return false;
    seen |= 1u << bit;
  }
  return bytesFrom(start, v, e.text);
}

bool entriesOf(od::value v, std::vector<indexEntry>& out, bool log) {
  od::array a;
  if (v.get_array().get(a)) return false;
  for (auto e : a) {
    od::value element;
    if (e.get(element) || !entryOf(element, out.emplace_back(), log, 3)) return false;
  }
  return true;
}

bool quickRead(std::string_view text, indexRead& h) {
  thread_local od::parser parser;
  const simdjson::padded_string padded(text);
  od::document doc;
  od::object root;
  if (parser.iterate(padded).get(doc) || doc.get_object().get(root)) return false;
  uint32_t seen = 0;
  for (auto f : root) {
    od::field field;
    std::string_view key;
    if (std::move(f).get(field) || field.unescaped_key().get(key)) return false;
    od::value value = field.value();
    int bit = 0;
    bool ok = false;
    if (key == "rev") {
      bit = 1, ok = take(value, h.rev);
    } else if (key == "updated") {
      bit = 2, ok = take(value, h.updated);
    } else if (key == "undo") {
      bit = 3, ok = entriesOf(value, h.undo, false);
    } else if (key == "redo") {
      bit = 4, ok = entriesOf(value, h.redo, false);
    } else if (key == "log") {
      bit = 5, ok = entriesOf(value, h.log, true);
    } else {
      ok = wellFormed(value, 2);
    }
    if (!ok || (bit && (seen & (1u << bit)))) return false;
    seen |= 1u << bit;
  }
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

std::string textOf(const std::vector<Op>& ops) { return ops.empty() ? "" : jsonform::toJSON(ops); }

// The index as the record reader reads it, each entry to be encoded afresh
// when written, as it was before the reader here.
errs::Status fullRead(std::string_view text, indexRead& h) {
  diskHistory d;
  if (errs::Status s = jsonform::fromJSON(text, d); !s) return s;
  h.rev = d.rev;
  h.updated = std::move(d.updated);
  for (const auto& [from, into] : {std::pair{&d.undo, &h.undo}, std::pair{&d.redo, &h.redo}})
    for (diskStep& s : *from)
      into->push_back(indexEntry{.rev = s.rev,
                                 .label = std::move(s.label),
                                 .by = std::move(s.by),
                                 .agent = std::move(s.agent),
                                 .time = std::move(s.time),
                                 .ops = textOf(s.ops),
                                 .before = std::move(s.before),
                                 .after = std::move(s.after)});
  for (StepInfo& i : d.log)
    h.log.push_back(indexEntry{.rev = i.rev,
                               .label = std::move(i.label),
                               .by = std::move(i.by),
                               .agent = std::move(i.agent),
                               .time = std::move(i.time),
                               .ops = textOf(i.ops),
                               .yours = i.yours});
  return {};
}

// Whether two entries' commands are the same: the same text, or texts
// that read as the same commands.
bool sameCommands(const std::string& a, const std::string& b) {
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
        !sameCommands(d.ops, i.ops))
      continue;
    (*twins)[n] = it->second + 1;
    i.ops.clear();  // its step holds them
  }
  return {};
}

bool layoutOf(std::string_view laid, std::string_view compact) {
  if (compact.size() > laid.size()) return false;
  auto out = std::make_unique<char[]>(laid.size() + simdjson::SIMDJSON_PADDING);
  size_t n = 0;
  if (simdjson::minify(laid.data(), laid.size(), out.get(), n)) return false;
  return std::string_view(out.get(), n) == compact;
}

}  // namespace tulvo::engine
