// A JSON value as the request reader needs it: members kept in order with
// their duplicates, and each number's own spelling for those written with
// a fraction or an exponent (nlohmann's document keeps neither).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::gpu {

struct JsonTree {
  enum class Kind : std::uint8_t { null, boolean, integer, unsignedInteger, number, string, array, object };
  Kind kind = Kind::null;
  bool flag = false;
  std::int64_t integer = 0;           // Kind::integer (negative values)
  std::uint64_t unsignedInteger = 0;  // Kind::unsignedInteger
  std::string text;                   // a string, or a number's spelling
  std::vector<JsonTree> items;        // array elements, or member values
  std::vector<std::string> keys;      // member keys, beside their values
};

// Nesting deeper than this refuses the line, so that no line can exhaust
// the stack of the reader's descent; requests nest a few levels.
inline constexpr int kMaxNesting = 128;

// Parses one JSON value (white space around it allowed, nothing after it),
// or gives the parser's message.
errs::Result<JsonTree> ParseTree(std::string_view text);

}  // namespace tulvo::gpu
