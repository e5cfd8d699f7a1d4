// Cutting a script's long output down for the agent, and the short text
// readers around script runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::script {

struct Clipped {
  std::string text;
  bool cut = false;
};

// The text whole when it has at most n bytes; else its first n/3 bytes and
// last n - n/3 bytes, each cut back to whole lines where a line break lies
// inside it, with a line between them naming the lines cut and the whole
// length. A part without a line break ends or starts at a character
// boundary, never inside a character.
Clipped Clip(std::string_view text, size_t n);

// The last n lines, line breaks at the end left out; none when n <= 0.
std::string LastLines(std::string_view text, int64_t n);

// The first line of the text trimmed at both ends; def when that is empty.
std::string FirstLine(std::string_view text, std::string_view def);

// The text read as a JSON number; "empty" for an empty text, else the JSON
// reader's message for anything that is not a number.
errs::Result<double> ParseFloat(std::string_view text);

}  // namespace tulvo::script
