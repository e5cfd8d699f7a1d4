// FCPXML's times and the numbers of its attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tulvo::interchange {

// A finite decimal number making up the whole text; none otherwise.
std::optional<double> FXNumber(std::string_view s);

// The first n of the text's blank-separated items as numbers, when there
// are at least n and those are numbers; items after them are not read.
std::optional<std::vector<double>> FXNumbers(std::string_view s, size_t n);

// Seconds of "N/Ds", "N/D", "5s" or "5"; 0 for an empty text, a part that
// is not a number or a divisor of 0.
double FXTime(std::string_view s);

// The same, but none for a text that is there and names no time: a part
// that is not a number, or a divisor of 0.
std::optional<double> FXTimeOf(std::string_view s);

// Seconds as frames at the rate, halves away from zero; false for a time
// that is not finite or lies beyond what frame fields hold.
bool FXFrames(double seconds, double rate, int64_t& out);

}  // namespace tulvo::interchange
