// A streamed run's output handed over a line at a time as it comes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tulvo::osproc {

class Lines {
 public:
  // Each whole line goes to line without its line feed. Once the line being
  // read passes cap bytes, overlong is called, once, and nothing more is
  // handed over: the caller stops the program.
  Lines(std::size_t cap, std::function<void(std::string_view)> line, std::function<void()> overlong);
  // A block of output, as Stream hands it.
  void Take(std::string_view block);
  // The output ended: hands over a last line that had no line feed.
  void End();
  bool Overlong() const { return overlong_; }

 private:
  std::size_t cap_;
  std::function<void(std::string_view)> line_;
  std::function<void()> onOverlong_;
  std::string pending_;
  bool overlong_ = false;
};

}  // namespace tulvo::osproc
