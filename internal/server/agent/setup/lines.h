// Reading a child's output a line at a time as it comes.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace tulvo::setup {

// Reads fd to its end and hands over each line without its line end; a
// line longer than cap is cut there and the rest of it dropped.
void EachLine(int fd, std::size_t cap, const std::function<void(std::string_view)>& line);

}  // namespace tulvo::setup
