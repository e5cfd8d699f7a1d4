// Timed words as a recogniser hears them: the one transcript JSON that the
// speech program, speech plug-ins and imported transcript files share, and
// the transcript lines a source keeps, made from them.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::speech {

// One heard word, in seconds from the start of the sound.
struct HeardWord {
  double start = 0;
  double end = 0;
  std::string text;
  double conf = 0;  // 0..1; 0: none was given
  std::string speaker;

  bool operator==(const HeardWord&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using W = HeardWord;
    return std::tuple{field("start", &W::start), field("end", &W::end), field("text", &W::text),
                      omitEmpty("conf", &W::conf), omitEmpty("speaker", &W::speaker)};
  }
};

// One transcript.
struct Heard {
  std::string language;  // a culture name such as en-US; empty: not reported
  std::string engine;    // what heard the words
  std::vector<HeardWord> words;

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{omitEmpty("language", &Heard::language), omitEmpty("engine", &Heard::engine),
                      field("words", &Heard::words)};
  }
};

// Reads a transcript: an object with words (or, only when it has none,
// segments), or a bare list of words; keys in any letter case, "word" and
// "probability" standing in for an empty text and a missing confidence.
// A program's progress lines before its answer are passed over. Words of
// blank text or ending before they start are dropped; the rest are sorted
// by start.
errs::Result<Heard> Parse(std::string_view bytes);

// The text of a segment without words shared out over [start, end) by each
// word's length in code points plus one.
std::vector<HeardWord> spread(std::string_view text, double start, double end,
                              const std::string& speaker);

// The words broken into transcript lines at fps frames a second: a line
// ends at a pause of at least pause seconds (<= 0: 0.7), after a word that
// ends a sentence, at a change of speaker, and before it would pass chars
// bytes of text (<= 0: 84).
std::vector<engine::Line> Lines(const Heard& heard, double fps, double pause, int64_t chars);

}  // namespace tulvo::speech
