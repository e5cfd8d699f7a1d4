// Caption blocks made from the words heard in a cut: one or more lines
// each, broken at pauses, sentence ends, a new speaker or a new clip, and
// timed to stay readable.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "internal/engine/eval/said.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {

struct Caption {
  int64_t at = 0;
  int64_t len = 0;
  std::string text;              // lines joined by line feeds
  std::vector<int64_t> word_at;  // each word's at minus the block's

  bool operator==(const Caption&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("at", &Caption::at), field("len", &Caption::len),
                      field("text", &Caption::text), field("word_at", &Caption::word_at)};
  }
};

// Blocks of at most lines lines (<= 0: 2) of at most chars bytes (<= 0:
// 32); a gap of pause frames or more starts a new block. Each block stays
// hold frames after its last word unless the next starts first, and at
// least least frames unless the next starts sooner. Only differences of
// the words' frames are used.
std::vector<Caption> Captions(const std::vector<SaidWord>& words, int64_t chars, int64_t lines,
                              int64_t pause, int64_t hold, int64_t least);

}  // namespace tulvo::engine
