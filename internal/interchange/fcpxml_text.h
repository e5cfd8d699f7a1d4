// The small texts of an FCPXML document: time values, escaped text, short
// names, colours and the names of a title's font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "internal/errs/error.h"
#include "internal/text/face.h"

namespace tulvo::interchange {

// A frame's duration in seconds as (numerator, denominator): the NTSC
// rates over 1001, a whole rate r as 1/r, any other as 1000 over 1000 × r
// rounded. A rate of 0 or less (or not finite) takes that of fallback, and
// 1/24 when that is no rate either.
std::pair<int64_t, int64_t> FrameDur(double rate, double fallback = 0);

// Frames at the rate as seconds in lowest terms: "1001/24000s", "3s", "0s".
std::string Rational(int64_t frames, double rate);

// Seconds as an exact fraction, for a media time that lies off the
// timeline's frames (a source of another rate starting at its own time).
struct Seconds {
  __int128 n = 0;
  __int128 d = 1;
};

// Frames at the rate as seconds.
Seconds SecondsOf(int64_t frames, double rate);

// The sum in lowest terms.
Seconds operator+(const Seconds& a, const Seconds& b);

// The text of a time value: "1001/24000s", "3s", "0s".
std::string Rational(const Seconds& s);

// The text for XML character data and attribute values: the five
// specials and tab, line feed and carriage return as references, and every
// character XML does not allow, and every byte that is not UTF-8, as U+FFFD.
std::string XMLEsc(std::string_view s);

// White space runs as one space, the ends trimmed, and past 40 code points
// the first 40 and "…".
std::string Short(std::string_view s);

// "#rrggbb" as "r g b 1" in parts of 1 to three places; "1 1 1 1" for
// another length, 0 for a pair that is not hexadecimal.
std::string FCPColor(std::string_view hex);

// The family (name entry 1) and style (name entry 2) of the face a title's
// font id and boldness draw with; "Helvetica" and "Regular" when there is
// no face or the name is empty.
std::string FontFamily(std::string_view id, bool bold);
std::string FontStyle(std::string_view id, bool bold);

// The same for a face already looked up.
std::string FamilyOf(const errs::Result<text::FaceRef>& face);
std::string StyleOf(const errs::Result<text::FaceRef>& face);

}  // namespace tulvo::interchange
