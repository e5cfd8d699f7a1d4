/*
 * Turns heard words into transcript lines in a single pass, changing seconds to frames on the way.
 * Each word is judged against the one before it: it joins the open line, or closes that line and
 * starts the next. The words must come sorted by start, as Parse leaves them.
 */
#include <cmath>
#include <optional>

#include "internal/engine/eval/said.h"
#include "internal/speech/heard.h"

namespace tulvo::speech {

namespace {

// Halves go up: 0.5 s at one frame a second is frame 1.
int64_t frameOf(double seconds, double fps) { return int64_t(std::floor(seconds * fps + 0.5)); }

}  // namespace

std::vector<engine::Line> Lines(const Heard& heard, double fps, double pause, int64_t chars) {
  if (pause <= 0) pause = 0.7;
  if (chars <= 0) chars = 84;
  std::vector<engine::Line> out;
  std::optional<engine::Line> line;
  int64_t n = 0;
  const HeardWord* prev = nullptr;
  for (const HeardWord& w : heard.words) {
    const int64_t len = int64_t(w.text.size());
    // prev is set whenever a line is open, so testing line first keeps the null pointer of the
    // first word from being read.
    if (line && (w.start - prev->end >= pause || engine::sentenceEnd(prev->text) ||
                 w.speaker != prev->speaker || n + len > chars)) {
      out.push_back(std::move(*line));
      line.reset();
    }
    if (!line) {
      line = engine::Line{.in = frameOf(w.start, fps), .speaker = w.speaker};
      n = 0;
    }
    engine::Word word{.in = frameOf(w.start, fps), .text = w.text, .conf = w.conf};
    // Even a word shorter than a frame takes one whole frame.
    word.out = std::max(frameOf(w.end, fps), word.in + 1);
    line->out = word.out;
    if (!line->text.empty()) line->text += ' ';
    line->text += w.text;
    line->words.push_back(std::move(word));
    // The extra one is the space before the next word.
    n += len + 1;
    prev = &w;
  }
  if (line) out.push_back(std::move(*line));
  return out;
}

}  // namespace tulvo::speech
