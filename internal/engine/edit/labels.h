// What the labels of the command table are made of: the command as a label
// reads it and the phrases several labels share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::engine::labels {

// A command as its label reads it: the record, with the timeline and the
// sources as they are before it runs.
struct Of {
  const Timeline& t;
  const Sources& sources;
  const Op& op;

  // The command's clip as a person knows it, without its track.
  std::string clip() const;
  // The record time code of a record frame, counted from the timeline's start.
  std::string tc(int64_t f) const;
};

using Fn = std::string (*)(const Of&);

// Whether any of the optional fields is given, whatever its value.
template <class... F>
bool given(const F&... fields) {
  return (fields.has_value() || ...);
}

// The clip of that id as a person knows it, without its track.
std::string phrase(const Timeline& t, const Sources& sources, std::string_view id);
// A title's words in quotes, shortened.
std::string words(std::string_view text);
// "+12" for a later delta, "-4" and "0" as they are.
std::string signedDelta(int64_t d);
// "a video" or "a sound" for a track kind; nothing for another word.
std::string trackWord(std::string_view kind);

// A set names the first group of fields it holds.
std::string ofSet(const Of& x);
// A delete names its one clip or counts them.
std::string ofDelete(const Of& x);

}  // namespace tulvo::engine::labels
