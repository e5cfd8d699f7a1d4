// The digest of every drawn frame of a drawing folder, kept in its
// sums.jsonl, which tells over which frames the picture stays the same.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tulvo::motion {

class Sums {
 public:
  explicit Sums(std::string dir) : dir_(std::move(dir)) {}

  // Records the frame's sum and appends its line to sums.jsonl; the same
  // sum again writes nothing. A file that cannot be opened only loses the
  // line for the next run.
  void Add(int64_t frame, const std::string& sum);

  // The frames [from, to) around f that drew the same picture as f, within
  // the clip's n frames; a frame without a sum ends the run.
  std::pair<int64_t, int64_t> Steady(int64_t f, int64_t n);

 private:
  friend Sums& SumsOf(const std::string& dir);
  std::mutex mu_;
  std::string dir_;
  std::map<int64_t, std::string> sums_;
};

// The one Sums of the drawing folder for the life of the process (the path
// compared as written), read from its sums.jsonl the first time; a missing
// or unreadable file gives an empty one.
Sums& SumsOf(const std::string& dir);

}  // namespace tulvo::motion
