#include "internal/engine/eval/said.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "internal/engine/model/timeline.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// One transcript word, its text a view into the source's record.
struct Heard {
  int64_t in = 0;
  int64_t out = 0;
  std::string_view text;
  double conf = 0;
  const std::string* speaker = nullptr;
};

// Calls each(in, out, text) for the words of a line without timed words:
// its text split at white space, the line's time shared out by each word's
// code points and the space after it.
template <class Each>
void splitLine(const Line& line, Each&& each) {
  struct Piece {
    std::string_view text;
    int64_t runes = 0;
  };
  std::vector<Piece> pieces;
  const std::string_view s = line.text;
  size_t start = std::string_view::npos;
  int64_t runes = 0;
  for (size_t pos = 0; pos <= s.size();) {
    const bool end = pos == s.size();
    const textfmt::Rune r = end ? textfmt::Rune{' ', 1} : textfmt::decode(s, pos);
    if (textfmt::IsSpace(r.cp)) {
      if (start != std::string_view::npos) pieces.push_back({s.substr(start, pos - start), runes});
      start = std::string_view::npos;
    } else {
      if (start == std::string_view::npos) {
        start = pos;
        runes = 0;
      }
      ++runes;
    }
    if (end) break;
    pos += r.len;
  }
  int64_t total = 0;
  for (const Piece& p : pieces) total += p.runes + 1;
  const double span = static_cast<double>(line.out - line.in);
  const double share = static_cast<double>(std::max<int64_t>(total, 1));
  double p = static_cast<double>(line.in);
  for (const Piece& piece : pieces) {
    const double q = p + span * static_cast<double>(piece.runes + 1) / share;
    each(static_cast<int64_t>(p), static_cast<int64_t>(q), piece.text);
    p = q;
  }
}

// A source's words in line order, and whether their starts never go back,
// which lets a clip find its words by halving.
struct Transcript {
  std::vector<Heard> words;
  bool ordered = true;
};

Transcript transcriptOf(const Source& s) {
  Transcript t;
  size_t timed = 0;
  for (const Line& line : s.lines) timed += line.words.size();
  t.words.reserve(timed);
  for (const Line& line : s.lines) {
    if (!line.words.empty()) {
      for (const Word& w : line.words)
        t.words.push_back({w.in, w.out, w.text, w.conf, &line.speaker});
      continue;
    }
    splitLine(line, [&](int64_t in, int64_t out, std::string_view text) {
      t.words.push_back({in, out, text, 0, &line.speaker});
    });
  }
  t.ordered = std::is_sorted(t.words.begin(), t.words.end(),
                             [](const Heard& a, const Heard& b) { return a.in < b.in; });
  return t;
}

bool audible(const Track& t) {
  if (t.kind == "audio") return !t.mute;
  if (t.kind == "video") return !t.off;
  return false;
}

bool speedKeyed(const Clip& c) {
  auto it = c.anim.find("speed");
  return it != c.anim.end() && !it->second.empty();
}

// The clip's identity for hearing: linked clips share one, and so do
// copies of one source laid exactly on top of each other. The record frame
// is part of it, so two halves of a split take of equal length both count.
std::string heardKey(const Clip& c) {
  if (!c.link.empty()) return c.link;
  return c.src + "|" + std::to_string(c.at - c.in) + "|" + std::to_string(c.len) + "|" +
         std::to_string(c.at);
}

}  // namespace

std::vector<SaidWord> Said(const Timeline& t, const Sources& sources, int64_t from, int64_t to) {
  // Words are placed as small records and sorted; the heard words are made
  // once, in their final order.
  struct Placed {
    int64_t at;
    int64_t end;
    const Clip* clip;
    const Heard* word;
  };
  std::vector<Placed> placed;
  if (to <= 0) to = Length(t);
  std::unordered_map<std::string_view, bool> tracks;
  for (const Track& tr : t.tracks) tracks.emplace(tr.id, audible(tr));
  std::unordered_map<const Source*, Transcript> transcripts;
  std::unordered_set<std::string> met;

  for (const Clip& c : t.clips) {
    if (c.off || c.title.has_value() || c.freeze || speedKeyed(c)) continue;
    auto tr = tracks.find(c.track);
    if (tr == tracks.end() || !tr->second) continue;
    const Source* s = sources.find(c.src);
    if (!s || s->lines.empty()) continue;
    const double r = c.speed == 0 ? 1 : c.speed;
    if (r <= 0) continue;
    if (!met.insert(heardKey(c)).second) continue;
    if (s->fps <= 0) continue;

    auto [it, fresh] = transcripts.try_emplace(s);
    if (fresh) it->second = transcriptOf(*s);
    const Transcript& words = it->second;
    const double ratio = t.fps / s->fps;
    const double in = static_cast<double>(c.in);
    const int64_t clipEnd = c.at + c.len;
    auto place = [&](int64_t f) {
      return c.at + textfmt::Round((static_cast<double>(f) * ratio - in) / r);
    };
    const int64_t lo = std::max(c.at, from);
    const int64_t hi = std::min(clipEnd, to);
    if (lo >= hi) continue;

    size_t first = 0;
    // Placing is monotone in a word's start, so ordered words heard through
    // the clip are one run.
    const bool runs = words.ordered && ratio > 0;
    if (runs)
      first = static_cast<size_t>(
          std::partition_point(words.words.begin(), words.words.end(),
                               [&](const Heard& w) { return place(w.in) < lo; }) -
          words.words.begin());
    for (size_t i = first; i < words.words.size(); ++i) {
      const Heard& w = words.words[i];
      const int64_t at = place(w.in);
      if (at < lo || at >= hi) {
        if (runs) break;
        continue;
      }
      placed.push_back({at, std::min(std::max(place(w.out), at + 1), clipEnd), &c, &w});
    }
  }
  auto byAt = [](const Placed& a, const Placed& b) { return a.at < b.at; };
  if (!std::is_sorted(placed.begin(), placed.end(), byAt))
    std::stable_sort(placed.begin(), placed.end(), byAt);
  std::vector<SaidWord> out;
  out.reserve(placed.size());
  for (const Placed& p : placed)
    out.push_back(SaidWord{.at = p.at,
                           .end = p.end,
                           .text = std::string(p.word->text),
                           .conf = p.word->conf,
                           .speaker = *p.word->speaker,
                           .clip = p.clip->id,
                           .src = p.clip->src});
  return out;
}

std::vector<Word> wordsOf(const Line& line) {
  if (!line.words.empty()) return line.words;
  std::vector<Word> out;
  splitLine(line, [&](int64_t in, int64_t out_, std::string_view text) {
    out.push_back(Word{.in = in, .out = out_, .text = std::string(text), .conf = 0});
  });
  return out;
}

bool sentenceEnd(std::string_view word) {
  static constexpr std::array<std::string_view, 7> ends{".", "?", "!", "…", "。", "？", "！"};
  return std::any_of(ends.begin(), ends.end(),
                     [&](std::string_view e) { return word.ends_with(e); });
}

bool IsFiller(std::string_view word) {
  static const std::unordered_set<std::string_view> fillers{
      "ah", "er", "mm", "uh", "um", "ahh", "erm", "hmm", "mhm", "uhh", "uhm", "umm"};
  size_t first = word.size();
  size_t end = 0;
  for (size_t pos = 0; pos < word.size();) {
    const textfmt::Rune r = textfmt::decode(word, pos);
    if (textfmt::IsLetter(r.cp)) {
      if (first == word.size()) first = pos;
      end = pos + r.len;
    }
    pos += r.len;
  }
  // The fillers are three letters at most, of four bytes at most each.
  if (first >= end || end - first > 12) return false;
  return fillers.contains(textfmt::Lower(word.substr(first, end - first)));
}

errs::Error ErrNothingSaid() {
  return errs::Error("nothing said is known on this stretch: hear what is said first");
}

}  // namespace tulvo::engine
