// The end of the service's log, kept in memory for problem reports.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace tulvo::logtail {

// A ring of the last bytes written to it.
class Tail {
 public:
  explicit Tail(size_t max) : max_(max) {}

  // Appends, keeping only the last max bytes. Always takes all of bytes, so
  // a log writer never fails because of the tail.
  size_t Write(std::string_view bytes);

  // The last lines (at most lines of them, together at most bytes long) as
  // one text without a trailing newline. Once the ring has wrapped, its
  // first, possibly cut line is left out; a single line longer than bytes
  // gives its last bytes.
  std::string Last(size_t lines, size_t bytes);

 private:
  std::mutex mu_;
  std::string buf_;
  size_t max_;
};

// How much of the log Service keeps.
inline constexpr size_t kept = 65536;

// The service's own log: every line that Log writes.
Tail& Service();

}  // namespace tulvo::logtail
