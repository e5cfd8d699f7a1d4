// The credits the cloud reports in one model answer, counted as the bytes
// pass: a streamed answer line by line, any other whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tulvo::model {

// The most of a non-streamed answer held for counting.
inline constexpr std::size_t kMaxCountedBody = 8 << 20;

class Charges {
 public:
  // A stream when the content type, in lower case, begins with
  // "text/event-stream".
  explicit Charges(std::string_view contentType);

  void Write(std::string_view bytes);
  // The credits counted; a streamed answer's unfinished last line counts.
  double Total();

 private:
  void line(std::string_view l);

  bool stream_ = false;
  std::string buf_;  // a stream's partial line, or the whole other answer
  bool tooBig_ = false;
  double total_ = 0;
};

}  // namespace tulvo::model
