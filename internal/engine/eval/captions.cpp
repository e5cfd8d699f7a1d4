/*
 * Turns words in time order into caption blocks in two passes. The first fills rows word by word
 * and closes a block at a break or when its rows are full; the second stretches each length, and
 * has to wait because it needs the start of the block that follows.
 */
#include "internal/engine/eval/captions.h"

#include <algorithm>
#include <utility>

namespace tulvo::engine {
namespace {

// The block being built: its words and its rows of word texts.
struct Block {
  // Points into the caller's vector, as the rows do, so nothing is copied until closeInto builds
  // the text.
  std::vector<const SaidWord*> words;
  std::vector<std::vector<const std::string*>> rows;
  std::vector<size_t> rowBytes;

  void startRow() {
    rows.emplace_back();
    rowBytes.push_back(0);
  }

  void closeInto(std::vector<Caption>& out) {
    if (words.empty()) return;
    Caption c;
    c.at = words.front()->at;
    // Ends at the last word for now; Captions adds the hold later.
    c.len = words.back()->end - c.at;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r > 0) c.text += '\n';
      for (size_t i = 0; i < rows[r].size(); ++i) {
        if (i > 0) c.text += ' ';
        c.text += *rows[r][i];
      }
    }
    c.word_at.reserve(words.size());
    for (const SaidWord* w : words) c.word_at.push_back(w->at - c.at);
    out.push_back(std::move(c));
    words.clear();
    rows.clear();
    rowBytes.clear();
  }
};

bool breaksBefore(const SaidWord& prev, const SaidWord& w, int64_t pause) {
  if (w.at - prev.end >= pause || sentenceEnd(prev.text) || w.speaker != prev.speaker) return true;
  // A new clip after any silence.
  return w.clip != prev.clip && w.at > prev.end;
}

}  // namespace

std::vector<Caption> Captions(const std::vector<SaidWord>& words, int64_t chars, int64_t lines,
                              int64_t pause, int64_t hold, int64_t least) {
  if (chars <= 0) chars = 32;
  if (lines <= 0) lines = 2;
  std::vector<Caption> out;
  Block cur;
  for (size_t i = 0; i < words.size(); ++i) {
    const SaidWord& w = words[i];
    if (!cur.words.empty() && breaksBefore(words[i - 1], w, pause)) cur.closeInto(out);
    if (cur.rows.empty()) cur.startRow();
    // The added 1 is the joining space. An empty row takes any word, so one longer than chars gets
    // a row to itself.
    if (!cur.rows.back().empty() &&
        cur.rowBytes.back() + 1 + w.text.size() > static_cast<size_t>(chars)) {
      if (cur.rows.size() < static_cast<size_t>(lines)) {
        cur.startRow();
      } else {
        cur.closeInto(out);
        cur.startRow();
      }
    }
    size_t& bytes = cur.rowBytes.back();
    bytes += (cur.rows.back().empty() ? 0 : 1) + w.text.size();
    cur.rows.back().push_back(&w.text);
    cur.words.push_back(&w);
  }
  cur.closeInto(out);

  for (size_t i = 0; i < out.size(); ++i) {
    Caption& c = out[i];
    const bool last = i + 1 == out.size();
    int64_t end = c.at + c.len + hold;
    int64_t shortest = least;
    if (!last) {
      const int64_t next = out[i + 1].at;
      end = std::min(end, next);
      shortest = std::min(next - c.at, least);
    }
    // With hold 6 and least 18, a block over 100 to 105 followed by one at 110 has end 110 and
    // shortest 10, so it lasts 10.
    c.len = std::max(end - c.at, shortest);
  }
  return out;
}

}  // namespace tulvo::engine
