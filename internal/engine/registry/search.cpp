/*
 * Ranks ops by how well the words of a query match their texts. searched folds and stems an op
 * into a record, queryOf does the same to the query, and scoreAll sums Searched::score over the
 * words, adds a phrase bonus, drops weak partial hits and sorts. SearchOps takes its records from
 * an index shared between threads and tied to one catalogue, while searchIn builds them for the
 * list it is given. Both sides must go through the same fold and stem, or equal words would stop
 * matching.
 */
#include "internal/engine/registry/search.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include <utf8proc.h>

#include "internal/engine/registry/words.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::registry {

namespace {

// The pieces of s between runs of white space; invalid bytes are not space.
std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  bool in = false;
  for (size_t pos = 0; pos < s.size();) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                              static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
    // An unreadable byte is stepped over singly; without this n could be zero or negative and the
    // loop would not move on.
    if (n <= 0) n = 1, cp = -1;
    const bool space = textfmt::IsSpace(cp);
    if (!space && !in) start = pos;
    if (space && in) out.push_back(s.substr(start, pos - start));
    in = !space;
    pos += static_cast<size_t>(n);
  }
  if (in) out.push_back(s.substr(start));
  return out;
}

constexpr std::string_view kTrimmed = ",;:!?\"'()";

// Cuts the ends only, and a piece made of nothing but these marks comes back empty. The marks are
// all ASCII, so a cut cannot split a UTF-8 character.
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

// The first byte is tested before the rest: most words of a list differ there.
bool contains(const std::vector<std::string>& list, std::string_view w) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) {
    return s.size() == w.size() && (w.empty() || (s[0] == w[0] && s == w));
  });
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
  s.nameGrams = Grams::of(s.name);
  s.keywordGrams = Grams::of(s.keywordText);
  // Runs across two fields' seam are extra bits: they can only let a scan
  // through, never keep one out.
  s.fieldGrams = Grams::of(join(s.fields));
  s.summaryGrams = Grams::of(s.summary);
  s.restGrams = Grams::of(s.rest);
  return s;
}

namespace {

// Each run of two and of three bytes of the text, as a bit of 1024.
template <class F>
void eachGram(std::string_view text, F&& mark) {
  // The product wraps at 32 bits and its top 10 are kept, so a mark lies in 0 to 1023.
  auto bit = [](uint32_t run) { return static_cast<uint16_t>((run * 2654435761u) >> 22); };
  for (size_t i = 1; i < text.size(); ++i) {
    const uint32_t two = static_cast<uint32_t>(static_cast<uint8_t>(text[i - 1])) << 8 |
                         static_cast<uint8_t>(text[i]);
    mark(bit(two));
    // Bit 24 keeps a three-byte run apart from a two-byte one, which would be the same number when
    // the first byte is zero.
    if (i >= 2)
      mark(bit(static_cast<uint32_t>(static_cast<uint8_t>(text[i - 2])) << 16 | two | 1u << 24));
  }
}

}  // namespace

Grams Grams::of(std::string_view text) {
  Grams g;
  eachGram(text, [&](uint16_t b) { g.bits[b >> 6] |= uint64_t{1} << (b & 63); });
  return g;
}

// A one-byte word has no runs and gets no marks, so mayHold passes it and the text is scanned.
std::vector<uint16_t> Grams::marksOf(std::string_view word) {
  std::vector<uint16_t> marks;
  eachGram(word, [&](uint16_t b) { marks.push_back(b); });
  return marks;
}

// False is certain, true is not: two runs can share a bit, so score still calls occurs afterwards.
bool Grams::mayHold(const std::vector<uint16_t>& marks) const {
  for (const uint16_t b : marks) {
    if (!(bits[b >> 6] >> (b & 63) & 1)) return false;
  }
  return true;
}

// word stays a view of the caller's text, which must outlive this object.
Asked::Asked(std::string_view w) : word(w), stemmed(stem(w)), marks(Grams::marksOf(w)) {}

// The first test that holds decides and nothing is summed, so the tests must stay in falling order
// of points. For clip.trim, "trim" is both the verb and a name word and gets 45, not 85.
int Searched::score(const Asked& a) const {
  const std::string_view w = a.word;
  if (w == name) return 100;
  if (w == verb) return 45;
  if (contains(nameWords, a.stemmed)) return 40;
  if (contains(keywords, a.stemmed)) return 30;
  if (nameGrams.mayHold(a.marks) && occurs(name, w)) return 15;
  if (keywordGrams.mayHold(a.marks) && occurs(keywordText, w)) return 12;
  if (contains(fields, w)) return 10;
  if (fieldGrams.mayHold(a.marks)) {
    for (const auto& f : fields) {
      if (occurs(f, w)) return 6;
    }
  }
  if (summaryGrams.mayHold(a.marks) && occurs(summary, w)) return 4;
  if (restGrams.mayHold(a.marks) && occurs(rest, w)) return 2;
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

namespace {

// A query cut once: its words with their stems, and its whole text.
struct query {
  // asked holds views into these strings, so words must be complete before asked is filled and
  // must not change after; a copied query would still point into the first one's words.
  std::vector<std::string> words;
  std::vector<Asked> asked;  // of words
  std::string text;
};

query queryOf(std::string_view q) {
  query out;
  out.words = queryWords(q);
  for (const auto& w : out.words) out.asked.emplace_back(w);
  // Only white space is evened out here; fillers and punctuation stay. "make it  slow motion"
  // therefore holds the phrase "slow motion", while "slow, motion" does not.
  const std::string folded = fold(q);
  for (const auto piece : fields(folded)) {
    if (!out.text.empty()) out.text += ' ';
    out.text += piece;
  }
  return out;
}

// records[i] is the search record of ops[i].
std::vector<hit> scoreAll(const std::vector<OpRef>& ops, const std::vector<Searched>& records,
                          const query& q) {
  std::vector<hit> hits;
  int best = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    const Searched& s = records[i];
    hit h{.o = ops[i]};
    // The bonus is 100 once, however many phrases occur, and the word scores are added to it.
    if (std::any_of(s.phrases.begin(), s.phrases.end(),
                    [&](const std::string& p) { return occurs(q.text, p); })) {
      h.score = 100;
    }
    for (const auto& a : q.asked) {
      if (const int n = s.score(a); n > 0) {
        h.score += n;
        ++h.has;
      }
    }
    // A phrase alone does not make a hit.
    if (!q.words.empty() && h.has == 0) continue;
    best = std::max(best, h.score);
    hits.push_back(std::move(h));
  }

  if (q.words.size() >= 2) {
    const int all = static_cast<int>(q.words.size());
    // An op that matched every word stays at any score; a partial one needs a third of the best.
    // Multiplying avoids rounding: with a best of 190, a score of 63 gives 189 and goes, 64 gives
    // 192 and stays.
    std::erase_if(hits, [&](const hit& h) { return h.has < all && h.score * 3 < best; });
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const hit& a, const hit& b) { return a.score > b.score; });
  return hits;
}

std::vector<Searched> recordsOf(const std::vector<OpRef>& ops) {
  std::vector<Searched> out;
  out.reserve(ops.size());
  for (const auto& op : ops) out.push_back(searched(*op));
  return out;
}

// The search records of one catalogue, kept until the catalogue changes.
struct index {
  // Holding the catalogue keeps its address from being reused, so comparing pointers in indexOf is
  // enough to tell whether the records still fit.
  std::shared_ptr<const Catalogue> of;
  std::vector<Searched> records;  // of->sorted's
};

std::shared_ptr<const index> indexOf(std::shared_ptr<const Catalogue> now) {
  static std::atomic<std::shared_ptr<const index>> kept;
  static std::mutex building;
  if (auto i = kept.load(); i && i->of == now) return i;
  std::lock_guard lock(building);
  // Another thread may have built the index while this one waited for the lock; without a second
  // look each waiter would build it again.
  if (auto i = kept.load(); i && i->of == now) return i;
  auto made = std::make_shared<index>();
  made->records = recordsOf(now->sorted);
  made->of = std::move(now);
  // Stored only once complete, since readers share it without taking the mutex. A search still
  // holding the older index keeps that one alive.
  kept.store(made);
  return made;
}

}  // namespace

std::vector<hit> searchIn(const std::vector<OpRef>& ops, std::string_view query) {
  return scoreAll(ops, recordsOf(ops), queryOf(query));
}

std::vector<OpRef> SearchOps(std::string_view query) {
  // Ops and records are both read from this one index, so a catalogue change during the search
  // cannot pair an op with another op's record.
  const auto i = indexOf(current());
  const auto hits = scoreAll(i->of->sorted, i->records, queryOf(query));
  std::vector<OpRef> out;
  out.reserve(hits.size());
  for (const auto& h : hits) out.push_back(h.o);
  return out;
}

}  // namespace tulvo::registry
