/*
 * Validates the items of a brief and marks them against a timeline. ValidBrief refuses malformed
 * items and tidies the rest in place; CheckBrief works on a copy, fills in missing texts, gathers
 * the heard words once if an item needs them, and has checkOne set each state with what was found.
 * BriefSummary then sorts the items by those states, so it is of use after CheckBrief. Both sides
 * of a speech check go through sayWords, which makes their words comparable.
 */
#include "internal/engine/checks/brief.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// Only ASCII letters change, so the bytes of UTF-8 characters stay intact.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The whole trimmed text must be one finite number: " 16 " gives 16, while "16px" and "inf" give
// nothing.
std::optional<double> number(std::string_view s) {
  const std::string t = textfmt::TrimSpace(s);
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string displayName(const Sources& sources, const std::string& id) {
  const Source* s = sources.find(id);
  if (!s) return id;
  if (!s->name.empty()) return s->name;
  return s->id.empty() ? id : s->id;
}

bool plays(const Clip& c) { return !c.off && !Made(c); }

}  // namespace

// Punctuation and spaces part words, but apostrophes inside them stay: "Don't stop, 'now'!" gives
// don't, stop, now.
std::vector<std::string> sayWords(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    // An empty word or one of apostrophes alone finds no position, so runs of separators add
    // nothing.
    size_t a = cur.find_first_not_of('\'');
    size_t b = cur.find_last_not_of('\'');
    if (a != std::string::npos) out.push_back(cur.substr(a, b - a + 1));
    cur.clear();
  };
  for (char ch : lower(text)) {
    const auto u = static_cast<unsigned char>(ch);
    // Bytes from 128 up belong to UTF-8 characters and are kept, or accented letters would split a
    // word.
    if (u >= 128 || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '\'')
      cur += ch;
    else
      flush();
  }
  // The last word may have no separator behind it.
  flush();
  return out;
}

errs::Result<double> aspectOf(std::string_view shape) {
  const std::string t = lower(textfmt::TrimSpace(shape));
  for (char sep : {':', 'x', '/'}) {
    const size_t at = t.find(sep);
    if (at == std::string::npos) continue;
    auto w = number(std::string_view(t).substr(0, at));
    auto h = number(std::string_view(t).substr(at + 1));
    if (w && h && *w > 0 && *h > 0) return *w / *h;
    // Once a separator is found but its halves are unusable, no other is tried; the whole text
    // then fails as a number too and ends in the error.
    break;
  }
  // A bare ratio such as 1.85 is accepted as well.
  if (auto v = number(t); v && *v > 0) return *v;
  return errs::Error(fmt::format("aspect {} is not a shape like 9:16", textfmt::Quote(t)));
}

// Stops at the first bad item, with the items before it already tidied. Messages count items from
// 1.
errs::Status ValidBrief(std::vector<BriefItem>& items) {
  if (items.size() > kBriefItems) return errs::Error("a brief holds at most 40 items");
  for (size_t i = 0; i < items.size(); ++i) {
    BriefItem& b = items[i];
    const size_t n = i + 1;
    auto bad = [&](std::string_view what) {
      return errs::Error(fmt::format("brief item {}: {}", n, what));
    };
    if (!BriefKinds().contains(b.kind))
      return bad(fmt::format("no kind {} (length, frame, says, uses, order or note)",
                             textfmt::Quote(b.kind)));
    if (b.kind == "note") {
      if (textfmt::TrimSpace(b.text).empty()) return bad("a note needs its text");
      // A note's state is set by hand, so a valid one is kept and anything else becomes open.
      if (b.state != "met" && b.state != "missed") b.state = "open";
    } else if (b.kind == "says") {
      if (sayWords(b.words).empty()) return bad("says needs the words");
    } else if (b.kind == "uses") {
      if (b.src.empty()) return bad("uses needs a src");
    } else if (b.kind == "frame") {
      if (b.aspect.empty()) {
        if (b.fps <= 0) return bad("frame needs an aspect (as 9:16) or fps");
      } else if (auto a = aspectOf(b.aspect); !a) {
        return bad(a.error().message());
      }
    } else if (b.kind == "order") {
      if (b.srcs.size() < 2) return bad("order needs two srcs or more");
    } else if (b.kind == "length") {
      if (b.seconds <= 0 && b.min <= 0 && b.max <= 0)
        return bad("length needs seconds, or min and max");
      // A max of 0 means no upper limit, so min is compared only with a real one.
      if (b.max > 0 && b.min > b.max) return bad("min is more than max");
    }
    b.text = textfmt::TrimSpace(b.text);
  }
  return {};
}

std::string briefText(const Sources& sources, const BriefItem& b) {
  if (b.kind == "says") return "Says \u201c" + b.words + "\u201d";
  if (b.kind == "uses") return "Uses " + displayName(sources, b.src);
  if (b.kind == "frame") {
    std::vector<std::string> parts;
    if (!b.aspect.empty()) parts.push_back(b.aspect);
    if (b.fps > 0) parts.push_back(textfmt::ShortNumber(b.fps) + " fps");
    // Either part may be absent: "9:16 at 25 fps", or just "25 fps".
    return "Frame " + fmt::format("{}", fmt::join(parts, " at "));
  }
  if (b.kind == "order") {
    std::vector<std::string> names;
    for (const std::string& id : b.srcs) names.push_back(displayName(sources, id));
    return fmt::format("{}", fmt::join(names, ", then "));
  }
  if (b.kind == "length") {
    // Seconds take precedence over a range, as in checkOne.
    if (b.seconds > 0) return "Runs " + textfmt::ShortNumber(b.seconds) + " s";
    return "Runs " + textfmt::ShortNumber(b.min) + " to " + textfmt::ShortNumber(b.max) + " s";
  }
  return b.text;
}

// Lists the spoken words in timeline order, each placed at its clip's start plus its distance from
// the clip's in point.
std::vector<std::string> heardWords(const Sources& sources, const Timeline& t) {
  struct placed {
    int64_t at;
    std::string word;
  };
  std::vector<placed> heard;
  // Keys name the source, line and word, so speech played by two clips of one source, such as
  // picture and sound, counts once, at the first clip in the list.
  std::unordered_set<std::string> seen;
  for (const Clip& c : t.clips) {
    if (!plays(c)) continue;
    const Source* s = sources.find(c.src);
    if (!s) continue;
    const int64_t lo = c.in, span = Span(c);
    for (const Line& l : s->lines) {
      if (!l.words.empty()) {
        for (size_t k = 0; k < l.words.size(); ++k) {
          const Word& w = l.words[k];
          const int64_t mid = (w.in + w.out) / 2;
          // A word counts where its middle falls: for frames 10 to 20 that is 15, so a clip from
          // 15 hears it and one from 16 does not.
          if (mid < lo || mid >= lo + span) continue;
          const auto said = sayWords(w.text);
          // One transcript word can hold several: "twenty-five" gives two, hence j in the key.
          for (size_t j = 0; j < said.size(); ++j)
            if (seen.insert(fmt::format("{}|{}|{}|{}", c.src, l.in, k, j)).second)
              heard.push_back({c.at + mid - lo, said[j]});
        }
      } else if (lo < l.out && l.in < lo + span) {
        // Without word timings, any overlap counts the whole line. Its words share one frame: the
        // line's start, or the clip's start if the line began earlier.
        const auto said = sayWords(l.text);
        for (size_t k = 0; k < said.size(); ++k)
          if (seen.insert(fmt::format("{}|{}|{}", c.src, l.in, k)).second)
            heard.push_back({c.at + std::max<int64_t>(0, l.in - lo), said[k]});
      }
    }
  }
  // The sort must be stable, because words sharing a frame would otherwise lose their spoken order
  // and phrases would no longer match.
  std::stable_sort(heard.begin(), heard.end(),
                   [](const placed& a, const placed& b) { return a.at < b.at; });
  std::vector<std::string> out;
  out.reserve(heard.size());
  for (placed& p : heard) out.push_back(std::move(p.word));
  return out;
}

namespace {

bool holdsRun(const std::vector<std::string>& heard, const std::vector<std::string>& words) {
  // std::search finds an empty run at the start of any list, which would count as heard.
  if (words.empty()) return false;
  return std::search(heard.begin(), heard.end(), words.begin(), words.end()) != heard.end();
}

// The heard words may be null when no item is of kind says; only that branch reads them.
void checkOne(const Sources& src, const Timeline& t, BriefItem& b,
              const std::vector<std::string>* heard) {
  auto decide = [&](bool met, std::string found, std::string hint) {
    b.state = met ? "met" : "missed";
    b.found = std::move(found);
    b.hint = std::move(hint);
  };
  if (b.kind == "note") {
    if (b.state != "met" && b.state != "missed") b.state = "open";
  } else if (b.kind == "says") {
    const bool met = holdsRun(*heard, sayWords(b.words));
    decide(met, met ? "heard in the cut" : "not heard in the cut",
           met ? "" : "only words with a transcript count: media.transcribe or media.subtitles");
  } else if (b.kind == "uses") {
    int64_t n = 0;
    for (const Clip& c : t.clips)
      if (!c.off && c.src == b.src) ++n;
    decide(n > 0, fmt::format("{} clip{} of {}", n, n == 1 ? "" : "s", displayName(src, b.src)),
           "");
  } else if (b.kind == "frame") {
    bool met = true;
    if (!b.aspect.empty()) {
      auto want = aspectOf(b.aspect);
      // An unreadable aspect becomes 0, which no frame with a positive width and height can match.
      const double ratio = want ? *want : 0;
      // Within one percent is enough: 1920 by 1088 is 1.765 against 1.778 for 16:9, and passes.
      // The height test prevents a division by zero.
      met = t.h >= 1 &&
            std::abs(static_cast<double>(t.w) / static_cast<double>(t.h) - ratio) <= ratio / 100;
    }
    // The margin takes 23.98 for 23.976 but keeps 29.97 apart from 30.
    if (b.fps > 0) met = met && std::abs(t.fps - b.fps) <= 0.01;
    decide(met, fmt::format("{}\u00d7{} at {} fps", t.w, t.h, textfmt::ShortNumber(t.fps)), "");
  } else if (b.kind == "order") {
    std::vector<int64_t> first;
    std::vector<std::string> unseen;
    for (const std::string& id : b.srcs) {
      std::optional<int64_t> at;
      for (const Clip& c : t.clips)
        if (c.src == id && plays(c) && c.track.starts_with("V") && (!at || c.at < *at)) at = c.at;
      if (!at) unseen.push_back(displayName(src, id));
      // The 0 only keeps the list aligned with srcs; with a source unseen, the branch returns
      // before using it.
      first.push_back(at.value_or(0));
    }
    if (!unseen.empty()) {
      decide(false, fmt::format("{} not on the picture tracks", fmt::join(unseen, ", ")), "");
      return;
    }
    // Indexes are sorted instead of the frames, because first must stay in the brief's order for
    // the test below.
    std::vector<size_t> byFrame(b.srcs.size());
    for (size_t i = 0; i < byFrame.size(); ++i) byFrame[i] = i;
    std::stable_sort(byFrame.begin(), byFrame.end(),
                     [&](size_t x, size_t y) { return first[x] < first[y]; });
    std::vector<std::string> names;
    for (size_t i : byFrame) names.push_back(displayName(src, b.srcs[i]));
    // First frames 50 and 10 for a and b miss, reported as "b, then a"; equal frames count as in
    // order.
    decide(std::is_sorted(first.begin(), first.end()),
           fmt::format("first seen as {}", fmt::join(names, ", then ")),
           "first seen at frames " + textfmt::NumberList(first));
  } else if (b.kind == "length") {
    // The floor of 1 keeps a zero rate from dividing; 750 frames at 25 fps run 30 s.
    const double runs = static_cast<double>(Length(t)) / std::max(1.0, t.fps);
    double lo = b.min, hi = b.max;
    if (b.seconds > 0) {
      // A single length allows half a second either way: 30 accepts 29.5 to 30.5.
      lo = b.seconds - 0.5;
      hi = b.seconds + 0.5;
    }
    // The small margin absorbs floating-point error at the limits, and a hi of 0 leaves the top
    // open.
    const bool met = runs >= lo - 1e-6 && (hi <= 0 || runs <= hi + 1e-6);
    decide(met, fmt::format("runs {:.1f} s", runs), "");
  }
}

}  // namespace

std::vector<BriefItem> CheckBrief(const Sources& sources, const Timeline* t,
                                  const std::vector<BriefItem>& items) {
  std::vector<BriefItem> out = items;
  if (out.empty()) return out;
  // Texts are filled before the timeline test, so a brief without a timeline still reads properly,
  // its states untouched.
  for (BriefItem& b : out)
    if (b.text.empty()) b.text = briefText(sources, b);
  if (!t) return out;
  const Sources at = At(sources, t->fps);
  std::optional<std::vector<std::string>> heard;
  for (const BriefItem& b : out)
    if (b.kind == "says") {
      heard = heardWords(at, *t);
      break;
    }
  for (BriefItem& b : out) checkOne(at, *t, b, heard ? &*heard : nullptr);
  return out;
}

std::optional<Summary> BriefSummary(const std::vector<BriefItem>& items) {
  // No items gives no summary, as distinct from one with zero met.
  if (items.empty()) return std::nullopt;
  Summary s;
  s.of = static_cast<int64_t>(items.size());
  for (const BriefItem& b : items) {
    if (b.state == "met") {
      ++s.met;
    } else if (b.state == "missed") {
      std::vector<std::string> parts;
      // Empty parts are left out, so no stray "; " appears.
      if (!(b.found + b.note).empty()) parts.push_back(b.found + b.note);
      if (!b.hint.empty()) parts.push_back(b.hint);
      s.missed.push_back(b.text + ": " + fmt::format("{}", fmt::join(parts, "; ")));
    } else {
      // Any state besides met and missed lands here, such as an open note.
      s.not_marked.push_back(b.text);
    }
  }
  return s;
}

}  // namespace tulvo::engine
