// The loop's JSON: a reader that keeps every member of an object (so that a
// member given twice can be refused) and the spelling of every number, and
// a writer of compact JSON with object keys in ascending byte order.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tulvo::ofx {

struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Null;
  bool boolean = false;
  std::string text;  // a string's value, or a number as it was written
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;
};

// Reads text holding exactly one JSON value, with JSON white space around
// it, nested less than 128 levels deep. On failure error says what and
// where (" at line 1 column N").
bool readJson(std::string_view text, Json& out, std::string& error);

std::string writeJson(const Json& value);
std::string jsonQuoted(std::string_view text);

// Whether a number was written as an integer in the 64-bit range.
bool isIntegerForm(std::string_view spelling);
double numberValue(std::string_view spelling);
// The reply's form of a number: an integer as written, other numbers as
// the shortest decimal that reads back the same, with ".0" or an exponent.
std::string numberText(std::string_view spelling);
// A parameter array element's form: plain notation, never an exponent.
std::string elementText(double value);

}  // namespace tulvo::ofx
