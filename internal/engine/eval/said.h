// The words heard in a cut: each word of the sources' transcripts placed at
// the record frames where a clip plays it, and the two word tests that
// captions and tightening share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {

// One word as the cut plays it: from record frame at up to (not with) end.
struct SaidWord {
  int64_t at = 0;
  int64_t end = 0;
  std::string text;
  double conf = 0;
  std::string speaker;
  std::string clip;
  std::string src;

  bool operator==(const SaidWord&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using W = SaidWord;
    return std::tuple{
        field("at", &W::at),
        field("end", &W::end),
        field("text", &W::text),
        omitEmpty("conf", &W::conf),
        omitEmpty("speaker", &W::speaker),
        field("clip", &W::clip),
        field("src", &W::src),
    };
  }
};

// The words heard from record frame from up to to (to <= 0: the end of the
// last clip), sorted by at; each word at most once however many clips play
// it in sync. Clips that are off, titles, frozen, ramped or backwards, and
// clips on tracks that are muted or off, are not heard.
std::vector<SaidWord> Said(const Timeline& t, const Sources& sources, int64_t from, int64_t to);

// A line's timed words, or its text split at white space with the line's
// time shared out by each word's length and the space after it.
std::vector<Word> wordsOf(const Line& line);

// The word ends with a full stop, question or exclamation mark or an
// ellipsis (also the CJK ones); only the very last character counts.
bool sentenceEnd(std::string_view word);

// Um, uh, er and their kin, whatever the case and the punctuation around.
bool IsFiller(std::string_view word);

// What making captions or tightening answers when nothing is heard.
errs::Error ErrNothingSaid();

}  // namespace tulvo::engine
