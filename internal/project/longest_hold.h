// The longest hold in a variable-rate picture: a screen recording that
// stops sending frames while nothing moves.
#pragma once

#include <map>
#include <stop_token>
#include <string>
#include <vector>

namespace tulvo::project {

// The largest gap between neighbouring packet times when it exceeds 1.5
// times the median gap, else 0; 0 with two times or fewer.
double holdOf(std::vector<double> times);

// holdOf the packet times ffprobe reads from each picture stream of the
// file, by stream index, all in one read; none when ffprobe fails.
std::map<int, double> LongestHolds(std::stop_token stop, const std::string& path);

}  // namespace tulvo::project
