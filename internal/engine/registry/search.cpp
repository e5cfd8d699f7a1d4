#include "internal/engine/registry/search.h"

#include <algorithm>

#include <utf8proc.h>

#include "internal/engine/registry/words.h"

namespace tulvo::registry {

namespace {

// The White_Space property: ASCII blanks, NEL, NBSP and the Unicode spaces.
bool isSpace(utf8proc_int32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// The pieces of s between runs of white space; invalid bytes are not space.
std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  bool in = false;
  for (size_t pos = 0; pos < s.size();) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                              static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
    if (n <= 0) n = 1, cp = -1;
    const bool space = cp >= 0 && isSpace(cp);
    if (!space && !in) start = pos;
    if (space && in) out.push_back(s.substr(start, pos - start));
    in = !space;
    pos += static_cast<size_t>(n);
  }
  if (in) out.push_back(s.substr(start));
  return out;
}

constexpr std::string_view kTrimmed = ",;:!?\"'()";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kTrimmed);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kTrimmed);
  return s.substr(first, last - first + 1);
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ' ';
    out += parts[i];
  }
  return out;
}

bool contains(const std::vector<std::string>& list, std::string_view w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

bool occurs(std::string_view text, std::string_view w) {
  return text.find(w) != std::string_view::npos;
}

// Docs and enum words of the params, then of their fields, depth first.
void walk(const std::vector<Param>& params, std::vector<std::string>& texts,
          std::vector<std::string>& names) {
  for (const auto& p : params) {
    texts.push_back(p.Doc);
    texts.push_back(join(p.Enum));
    names.push_back(fold(p.Name));
    walk(p.Fields, texts, names);
  }
}

bool filler(std::string_view w) {
  return std::find(std::begin(fillerWords), std::end(fillerWords), w) != std::end(fillerWords);
}

}  // namespace

Searched searched(const OpDef& op) {
  Searched s;
  s.name = fold(op.Name);
  if (const auto dot = s.name.find('.'); dot != std::string::npos) s.verb = s.name.substr(dot + 1);
  s.summary = fold(op.Summary);
  std::vector<std::string> texts{op.Doc};
  walk(op.params(), texts, s.fields);
  s.rest = fold(join(texts));
  s.nameWords = stemsOf(op.Name);
  const std::string keywords = join(op.Keywords);
  s.keywords = stemsOf(keywords);
  s.keywordText = fold(keywords);
  for (const auto& k : op.Keywords) {
    if (k.find(' ') != std::string::npos) s.phrases.push_back(fold(k));
  }
  return s;
}

int Searched::score(std::string_view w) const {
  if (w == name) return 100;
  if (w == verb) return 45;
  const std::string st = stem(w);
  if (contains(nameWords, st)) return 40;
  if (contains(keywords, st)) return 30;
  if (occurs(name, w)) return 15;
  if (occurs(keywordText, w)) return 12;
  if (contains(fields, w)) return 10;
  for (const auto& f : fields) {
    if (occurs(f, w)) return 6;
  }
  if (occurs(summary, w)) return 4;
  if (occurs(rest, w)) return 2;
  return 0;
}

std::vector<std::string> queryWords(std::string_view query) {
  const std::string folded = fold(query);
  std::vector<std::string> words;
  for (const auto piece : fields(folded)) {
    const auto w = trim(piece);
    if (!w.empty() && !contains(words, w)) words.emplace_back(w);
  }
  std::vector<std::string> kept;
  for (const auto& w : words) {
    if (!filler(w)) kept.push_back(w);
  }
  return kept.empty() ? words : kept;
}

std::vector<hit> searchIn(const std::vector<OpRef>& ops, std::string_view query) {
  const auto words = queryWords(query);
  const std::string folded = fold(query);
  std::string text;
  for (const auto piece : fields(folded)) {
    if (!text.empty()) text += ' ';
    text += piece;
  }

  std::vector<hit> hits;
  int best = 0;
  for (const auto& op : ops) {
    const Searched s = searched(*op);
    hit h{.o = op};
    if (std::any_of(s.phrases.begin(), s.phrases.end(),
                    [&](const std::string& p) { return occurs(text, p); })) {
      h.score = 100;
    }
    for (const auto& w : words) {
      if (const int n = s.score(w); n > 0) {
        h.score += n;
        ++h.has;
      }
    }
    // A phrase alone does not make a hit.
    if (!words.empty() && h.has == 0) continue;
    best = std::max(best, h.score);
    hits.push_back(std::move(h));
  }

  if (words.size() >= 2) {
    const int all = static_cast<int>(words.size());
    std::erase_if(hits, [&](const hit& h) { return h.has < all && h.score * 3 < best; });
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const hit& a, const hit& b) { return a.score > b.score; });
  return hits;
}

std::vector<OpRef> SearchOps(std::string_view query) {
  const auto hits = searchIn(All(), query);
  std::vector<OpRef> out;
  out.reserve(hits.size());
  for (const auto& h : hits) out.push_back(h.o);
  return out;
}

}  // namespace tulvo::registry
