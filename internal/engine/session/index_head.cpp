// Reading the head of history/<id>/index.json at open: one pass over its
// bytes that takes the five keys in the writer's order and the newest
// step's state files, and passes over every other value by its brackets
// and quotes alone, so an open costs little more than reading the file.
#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

bool space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool overNested(const char*& q, const char* end, const char*& inner);

// Anything the scan does not take makes readHead false, and the whole
// read settles it; so it takes only the plain spellings the writer uses.
struct Scan {
  const char* p;
  const char* end;

  void blank() {
    while (p < end && space(*p)) ++p;
  }

  bool token(char c) {
    blank();
    if (p == end || *p != c) return false;
    ++p;
    return true;
  }

  // A string with no escape and no control character in it.
  bool plain(std::string_view& out) {
    if (!token('"')) return false;
    for (const char* from = p; p < end; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"') {
        out = std::string_view(from, static_cast<size_t>(p - from));
        ++p;
        return true;
      }
      if (c == '\\' || c < 0x20) return false;
    }
    return false;
  }

  // A whole number in JSON's spelling, within the reader's bounds.
  bool integer(int64_t& out) {
    blank();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    const char* digits = p;
    uint64_t n = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      n = n * 10 + static_cast<uint64_t>(*p - '0');
      if (n > static_cast<uint64_t>(jsonform::kMaxInt)) return false;
    }
    const size_t length = static_cast<size_t>(p - digits);
    if (length == 0 || (length > 1 && *digits == '0')) return false;
    if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
    out = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
    return true;
  }

  // Passes over one value: a list or object by its brackets (see
  // overNested), a string by its quotes, anything else up to the next
  // token.
  bool skip() {
    const char* inner = nullptr;
    return skip(inner);
  }

  bool skip(const char*& inner) {
    blank();
    if (p == end) return false;
    if (*p == '[' || *p == '{') return overNested(p, end, inner);
    if (*p == '"') {
      for (++p; p < end;) {
        const char c = *p++;
        if (c == '"') return true;
        if (c == '\\' && p++ == end) return false;
      }
      return false;
    }
    const char* from = p;
    while (p < end && !space(*p) && *p != ',' && *p != ']' && *p != '}' && *p != ':') ++p;
    return p > from;
  }

  // A list, passed over; last is where its last element starts, or null
  // when it has none.
  bool list(const char*& last) {
    last = nullptr;
    blank();
    if (p == end || *p != '[') return false;
    const char* open = p;
    const char* inner = nullptr;
    if (!skip(inner)) return false;
    const char* close = p - 1;
    if (!inner) {
      // No list or object in it: it must be empty, for an entry is one.
      Scan rest{open + 1, close};
      rest.blank();
      return rest.p == close;
    }
    // The last list or object opened in it is its last element when
    // nothing but the list's end follows that element.
    Scan after{inner, close};
    if (!after.skip()) return false;
    after.blank();
    if (after.p != close) return false;
    last = inner;
    return true;
  }
};

// Passes over the list or object at q (its opening bracket): each list or
// object in it closed by its own kind, within the reader's nesting depth,
// and brackets in strings passed over. inner is where the last list or
// object directly inside it starts, or null. On x86-64 it looks at 64
// bytes at a time, and at each byte only where a backslash stands.
bool overNested(const char*& q, const char* end, const char*& inner) {
  inner = nullptr;
  std::array<char, jsonform::kMaxDepth> opened;  // the bracket open at each level
  int depth = 0;
  bool quoted = false;
  // One bracket outside a string; true when it closes the outermost. A
  // closing bracket is its opening one plus 2, for lists and objects alike.
  auto bracket = [&](const char* at, bool& fault) {
    const char c = *at;
    if (c == '[' || c == '{') {
      if (depth == jsonform::kMaxDepth) return fault = true;
      if (depth == 1) inner = at;
      opened[static_cast<size_t>(depth++)] = c;
      return false;
    }
    if (opened[static_cast<size_t>(--depth)] + 2 != c) return fault = true;
    return depth == 0;
  };
  auto bytes = [&](const char* stop, bool& fault) {
    while (q < stop) {
      const char c = *q++;
      if (quoted) {
        if (c == '"') {
          quoted = false;
        } else if (c == '\\') {
          if (q == end) return fault = true;
          ++q;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == '[' || c == '{' || c == ']' || c == '}') {
        if (bracket(q - 1, fault)) return true;
        if (fault) return true;
      }
    }
    return false;
  };
  bool fault = false;
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi8('\\'), quote = _mm_set1_epi8('"');
  // With 0x20 set, [ reads as { and ] as }.
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
  while (end - q >= 64) {
    // A bit a byte: the quotes, and the brackets.
    uint64_t quotes = 0, brackets = 0;
    __m128i escapes = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q) + i);
      escapes = _mm_or_si128(escapes, _mm_cmpeq_epi8(v, backslash));
      quotes |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)))}
                << (16 * i);
      const __m128i folded = _mm_or_si128(v, fold);
      const __m128i b = _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close));
      brackets |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(b))} << (16 * i);
    }
    if (_mm_movemask_epi8(escapes) != 0) {
      if (bytes(q + 64, fault)) return !fault;
      continue;
    }
    // Each bit from a quote up to the next is in a string.
    uint64_t in = quotes;
    for (int shift = 1; shift < 64; shift *= 2) in ^= in << shift;
    if (quoted) in = ~in;
    quoted = in >> 63;
    for (uint64_t outside = brackets & ~in; outside != 0; outside &= outside - 1) {
      const char* at = q + std::countr_zero(outside);
      if (bracket(at, fault)) {
        q = at + 1;
        return !fault;
      }
    }
    q += 64;
  }
#endif
  if (bytes(end, fault)) return !fault;
  return false;
}

// The state files an undo or redo entry names, its keys each given once.
bool namesOf(const char* at, const char* end, indexHead& out) {
  Scan s{at, end};
  if (!s.token('{')) return false;
  if (s.token('}')) return true;
  bool before = false, after = false;
  do {
    std::string_view key;
    if (!s.plain(key) || !s.token(':')) return false;
    bool* seen = key == "before" ? &before : key == "after" ? &after : nullptr;
    if (!seen) {
      if (!s.skip()) return false;
      continue;
    }
    std::string_view name;
    if (*seen || !s.plain(name)) return false;
    *seen = true;
    (seen == &before ? out.before : out.after) = name;
  } while (s.token(','));
  return s.token('}');
}

}  // namespace

bool readHead(const std::string& text, indexHead& out) {
  out = indexHead{};
  // The whole read refuses such text; the head must not take it.
  if (!simdjson::validate_utf8(text.data(), text.size())) return false;
  Scan s{text.data(), text.data() + text.size()};
  if (!s.token('{')) return false;
  static constexpr std::string_view keys[] = {"rev", "updated", "undo", "redo", "log"};
  for (size_t k = 0; k < std::size(keys); ++k) {
    std::string_view key;
    if ((k > 0 && !s.token(',')) || !s.plain(key) || key != keys[k] || !s.token(':')) return false;
    switch (k) {
      case 0:
        if (!s.integer(out.rev)) return false;
        break;
      case 1: {
        std::string_view updated;
        if (!s.plain(updated)) return false;
        out.updated = updated;
        break;
      }
      case 2:
      case 3: {
        // The last undo entry is the newest step; the last redo entry is,
        // when there is no undo.
        const char* last = nullptr;
        if (!s.list(last)) return false;
        if (!last || out.steps) break;
        if (!namesOf(last, s.p, out)) return false;
        out.steps = true;
        out.redo = k == 3;
        break;
      }
      default: {
        // Passed over: a key after it would be the record reader's to
        // settle, and could change what it reads.
        const char* last = nullptr;
        if (!s.list(last)) return false;
      }
    }
  }
  if (!s.token('}')) return false;
  s.blank();
  return s.p == s.end;
}

}  // namespace tulvo::engine
