/*
 * Reads transcript JSON in several shapes into one sorted list of words. Parse picks out the
 * answer and hands it to decode, which reads a bare list or an object and falls back to the
 * segments when the object has no words. A wrong type anywhere stops the reading, and the error
 * passes up to decode, which puts the opening words in front. Only then does Parse trim, drop and
 * sort, so those rules hold for every shape alike.
 */
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/speech/heard.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::speech {

namespace {

using nlohmann::json;

// The member of an object whose key matches ignoring letter case, the
// exact spelling first; null counts as absent.
const json* member(const json& obj, std::string_view key) {
  // An exact key that holds null ends the search; other spellings are not tried.
  if (auto it = obj.find(key); it != obj.end()) return it->is_null() ? nullptr : &*it;
  const std::string want = textfmt::Lower(key);
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (textfmt::Lower(it.key()) == want) return it->is_null() ? nullptr : &*it;
  return nullptr;
}

// An absent key succeeds and leaves the target as it was, so the caller's default stands; only a
// value of the wrong type is an error.
errs::Status readText(const json& obj, std::string_view key, std::string& into) {
  const json* v = member(obj, key);
  if (!v) return {};
  if (!v->is_string()) return errs::Error(fmt::format("{} is not a text", key));
  into = v->get<std::string>();
  return {};
}

errs::Status readNumber(const json& obj, std::string_view key, double& into) {
  const json* v = member(obj, key);
  if (!v) return {};
  if (!v->is_number()) return errs::Error(fmt::format("{} is not a number", key));
  into = v->get<double>();
  return {};
}

errs::Result<HeardWord> wordOf(const json& j) {
  if (!j.is_object()) return errs::Error("a word is not an object");
  HeardWord w;
  // All five reads run before the loop looks at the first status, so the error given is the first
  // in this order.
  for (auto st :
       {readNumber(j, "start", w.start), readNumber(j, "end", w.end), readText(j, "text", w.text),
        readNumber(j, "conf", w.conf), readText(j, "speaker", w.speaker)})
    if (!st) return st.error();
  // Only a truly empty text looks at "word"; a text of spaces counts as given and is dropped later
  // by Parse.
  if (w.text.empty())
    if (auto st = readText(j, "word", w.text); !st) return st.error();
  // Zero stands for no confidence, so a written conf of 0 also gives way to "probability".
  if (w.conf == 0)
    if (auto st = readNumber(j, "probability", w.conf); !st) return st.error();
  return w;
}

errs::Status wordsOf(const json* list, std::vector<HeardWord>& into) {
  // The key was absent or null, which is the same as an empty list.
  if (!list) return {};
  if (!list->is_array()) return errs::Error("words is not a list");
  for (const json& j : *list) {
    auto w = wordOf(j);
    if (!w) return w.error();
    into.push_back(std::move(*w));
  }
  return {};
}

// The words of the segments, for a transcript that has none of its own.
errs::Status segmentWords(const json* list, std::vector<HeardWord>& into) {
  if (!list) return {};
  if (!list->is_array()) return errs::Error("segments is not a list");
  for (const json& seg : *list) {
    if (!seg.is_object()) return errs::Error("a segment is not an object");
    std::string speaker, text;
    double start = 0, end = 0;
    for (auto st : {readText(seg, "speaker", speaker), readText(seg, "text", text),
                    readNumber(seg, "start", start), readNumber(seg, "end", end)})
      if (!st) return st;
    std::vector<HeardWord> own;
    // A segment's own words win over its text. Its start and end are used only when the text has
    // to be shared out.
    if (auto st = wordsOf(member(seg, "words"), own); !st) return st;
    if (own.empty()) {
      if (!text.empty()) own = spread(text, start, end, speaker);
    } else {
      for (HeardWord& w : own)
        if (w.speaker.empty()) w.speaker = speaker;
    }
    into.insert(into.end(), own.begin(), own.end());
  }
  return {};
}

errs::Result<Heard> decode(std::string_view text) {
  Heard h;
  // Parse has trimmed the text, so the first character tells a bare list from the rest.
  if (text.starts_with('[')) {
    auto list = jsonform::parse(text);
    errs::Status st = list ? wordsOf(&*list, h.words) : errs::Status(list.error());
    if (!st)
      return errs::Error(fmt::format("the transcript isn't JSON words: {}", st.error().message()));
    return h;
  }
  auto fail = [](const errs::Error& e) {
    return errs::Error(fmt::format("the transcript isn't JSON: {}", e.message()));
  };
  auto obj = jsonform::parse(text);
  if (!obj) return fail(obj.error());
  if (!obj->is_object()) return fail(errs::Error("it is not an object"));
  for (auto st : {readText(*obj, "language", h.language), readText(*obj, "engine", h.engine),
                  wordsOf(member(*obj, "words"), h.words)})
    if (!st) return fail(st.error());
  // Tested before blank words are dropped, so a list holding only blank words still keeps the
  // segments out.
  if (h.words.empty())
    if (auto st = segmentWords(member(*obj, "segments"), h.words); !st) return fail(st.error());
  return h;
}

}  // namespace

errs::Result<Heard> Parse(std::string_view bytes) {
  std::string text = textfmt::TrimSpace(bytes);
  // Progress lines before the answer: only the last line is the answer,
  // unless the whole is JSON spread over lines.
  if (size_t nl = text.rfind('\n'); nl != std::string::npos && !jsonform::parse(text))
    text = textfmt::TrimSpace(std::string_view(text).substr(nl + 1));
  auto h = decode(text);
  if (!h) return h;
  auto& words = h->words;
  // Trimmed first, so that text made only of spaces is empty for the test below.
  for (HeardWord& w : words) w.text = textfmt::TrimSpace(w.text);
  // A word that starts and ends at the same moment stays.
  std::erase_if(words, [](const HeardWord& w) { return w.text.empty() || w.start > w.end; });
  // Stable, so words with equal starts keep the order of the transcript.
  std::stable_sort(words.begin(), words.end(),
                   [](const HeardWord& a, const HeardWord& b) { return a.start < b.start; });
  return h;
}

std::vector<HeardWord> spread(std::string_view text, double start, double end,
                              const std::string& speaker) {
  std::vector<std::string> parts = textfmt::SplitWords(text);
  std::vector<double> weights;
  double total = 0;
  for (const std::string& p : parts) {
    double runes = 0;
    // Steps by whole code points, so an accented letter of two bytes counts once.
    for (size_t at = 0; at < p.size(); at += textfmt::decode(p, at).len) ++runes;
    weights.push_back(runes + 1);
    total += runes + 1;
  }
  total = std::max(total, 1.0);
  std::vector<HeardWord> out;
  double at = start;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Each word starts where the last one ended, which leaves no gaps. If end lies before start,
    // every word runs backwards and Parse drops it.
    const double next = at + (end - start) * weights[i] / total;
    out.push_back({.start = at, .end = next, .text = std::move(parts[i]), .speaker = speaker});
    at = next;
  }
  return out;
}

}  // namespace tulvo::speech
