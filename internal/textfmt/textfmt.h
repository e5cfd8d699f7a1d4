// Text helpers shared by every message and label: numbers and quotes in the
// system's usual spelling, rounding, cut texts, colours, rates, time codes
// and times.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::textfmt {

// A number in its shortest form: 30, 29.97, 0.5; exponent form from 1e+06
// up and below 1e-04 (a sign and at least two exponent digits); NaN, +Inf
// and -Inf. The spelling of "%g" in messages.
std::string ShortNumber(double v);

// A text in double quotes with its special characters escaped, the spelling
// of "%q" in messages.
std::string Quote(std::string_view s);

// A decimal integer with an optional sign and no blanks; none for any
// other text.
std::optional<int64_t> WholeOf(std::string_view text);

// A list of whole numbers in square brackets, separated by blanks: [1 2 3].
std::string NumberList(const std::vector<int64_t>& list);

// To the nearest whole number, halves away from zero (2.5 gives 3, -2.5
// gives -3). Values beyond the int64 range saturate; NaN gives 0.
int64_t Round(double v);

// A text of more than 40 code points becomes its first 39 and "…".
std::string Short(std::string_view s);

// Unicode's White_Space: the ASCII controls tab to carriage return, NEL and
// the space, line and paragraph separators; false for -1 (a bad byte).
bool IsSpace(int32_t cp);

// A Unicode letter (categories Lu, Ll, Lt, Lm, Lo); false for -1.
bool IsLetter(int32_t cp);

// The text without Unicode white space at either end.
std::string TrimSpace(std::string_view s);

// The words of the text, split at any Unicode white space.
std::vector<std::string> SplitWords(std::string_view text);

// The text with its first code point upper-cased by Unicode's simple case
// mapping and the rest unchanged: rgb_split gives Rgb_split.
std::string capital(std::string_view s);

// One step through UTF-8: the code point at s[pos] and its length, or -1
// and length 1 for a byte that starts no valid sequence.
struct Rune {
  int32_t cp;
  size_t len;
};
Rune decode(std::string_view s, size_t pos);

// True when the bytes are whole UTF-8: no stray, overlong or cut-short
// sequence and no surrogate.
bool ValidUTF8(std::string_view s);

// Unicode simple lower case; bytes that start no valid sequence stay.
std::string Lower(std::string_view s);

// True for "#" and six hexadecimal digits of either case, exactly.
bool hexColor(std::string_view s);

// A frame rate's whole-number rate: floor(fps + 0.5) (29.97 gives 30).
int64_t nominal(double fps);

// A frame count as HH:MM:SS:FF at a whole-number rate; hours are not
// wrapped, a count below 0 reads as 0, and a rate below 1 reads as 1.
std::string timecode(int64_t frames, int64_t rate);

// RFC 3339 times in UTC: whole seconds ("2026-12-21T13:55:46Z"), and with
// nanoseconds, trailing zeros dropped ("2026-12-21T13:55:46.5Z").
std::string RFC3339(std::chrono::system_clock::time_point t);
std::string RFC3339Nano(std::chrono::system_clock::time_point t);
// The time now as RFC3339Nano spells it, the stamp of a record's change.
std::string NowRFC3339Nano();
// The whole seconds of an RFC 3339 time in UTC (a fraction is dropped);
// none for a text of another form, or a time before 1970 (the zero time
// of a record never set, which the clock cannot hold in nanoseconds).
std::optional<std::chrono::system_clock::time_point> ParseRFC3339(std::string_view text);

}  // namespace tulvo::textfmt
