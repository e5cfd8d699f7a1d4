#include "internal/engine/registry/words.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include <utf8proc.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::registry {

namespace {

// British spelling to American, tried in this order at each position; the
// first that matches is replaced and the scan goes on after it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kSpellings{{
    {"colour", "color"},
    {"grey", "gray"},
    {"centre", "center"},
    {"metre", "meter"},
    {"ogue", "og"},
    {"isation", "ization"},
    {"ising", "izing"},
    {"ise", "ize"},
    {"ysing", "yzing"},
    {"yse", "yze"},
    {"avour", "avor"},
    {"abour", "abor"},
    {"ehaviour", "ehavior"},
    {"eighbour", "eighbor"},
}};

// For each first byte, the spellings that start with it, one bit each in
// table order, so most positions are passed over at a glance.
constexpr std::array<uint16_t, 256> kStarts = [] {
  std::array<uint16_t, 256> starts{};
  for (size_t i = 0; i < kSpellings.size(); ++i)
    starts[static_cast<unsigned char>(kSpellings[i].first.front())] |= uint16_t(1u << i);
  return starts;
}();

// The first spelling, in table order, that rest starts with; -1 for none.
int spellingAt(std::string_view rest) {
  for (uint16_t bits = kStarts[static_cast<unsigned char>(rest.front())]; bits;
       bits &= uint16_t(bits - 1)) {
    const int i = std::countr_zero(bits);
    // Byte by byte: most candidates fail on the second byte, and a call
    // to memcmp there costs more than the whole comparison.
    const std::string_view old = kSpellings[i].first;
    if (old.size() > rest.size()) continue;
    size_t k = 1;
    while (k < old.size() && rest[k] == old[k]) ++k;
    if (k == old.size()) return i;
  }
  return -1;
}

std::string oneSpelling(std::string s) {
  std::string out;
  size_t copied = 0;  // s[copied, pos) is still to be appended
  size_t pos = 0;
  while (pos < s.size()) {
    const int i = spellingAt(std::string_view(s).substr(pos));
    if (i < 0) {
      ++pos;
      continue;
    }
    out.append(s, copied, pos - copied);
    out += kSpellings[i].second;
    pos += kSpellings[i].first.size();
    copied = pos;
  }
  if (copied == 0) return s;  // nothing replaced
  out.append(s, copied, std::string::npos);
  return out;
}

using textfmt::decode;
using textfmt::Rune;

bool wordRune(utf8proc_int32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  }
  return textfmt::IsLetter(cp) || utf8proc_category(cp) == UTF8PROC_CATEGORY_ND;
}

// Cuts suffix when it leaves at least 3 bytes.
bool cut(std::string& w, std::string_view suffix) {
  if (w.size() < suffix.size() + 3 || !std::string_view(w).ends_with(suffix)) return false;
  w.resize(w.size() - suffix.size());
  return true;
}

}  // namespace

std::string fold(std::string_view text) { return oneSpelling(textfmt::Lower(text)); }

std::string stem(std::string_view word) {
  std::string w(word);
  if (!cut(w, "es")) cut(w, "s");
  if (!cut(w, "ing") && !cut(w, "ed")) cut(w, "e");
  if (w.size() > 3 && w[w.size() - 1] == w[w.size() - 2]) w.pop_back();
  return w;
}

std::vector<std::string> wordsOf(std::string_view text) {
  const std::string folded = fold(text);
  const std::string_view s = folded;
  std::vector<std::string> words;
  size_t start = 0;
  bool in = false;
  for (size_t pos = 0; pos < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    bool w;
    size_t len = 1;
    if (c < 0x80) {
      w = wordRune(c);
    } else {
      const Rune r = decode(s, pos);
      w = r.cp >= 0 && wordRune(r.cp);
      len = r.len;
    }
    if (w && !in) start = pos;
    if (!w && in) words.emplace_back(s.substr(start, pos - start));
    in = w;
    pos += len;
  }
  if (in) words.emplace_back(s.substr(start));
  return words;
}

std::vector<std::string> stemsOf(std::string_view text) {
  std::vector<std::string> stems = wordsOf(text);
  for (auto& w : stems) w = stem(w);
  return stems;
}

}  // namespace tulvo::registry
