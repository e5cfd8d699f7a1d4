// FFmpeg argument lists: a flag and the value that follows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tulvo::deliver {

using Args = std::vector<std::string>;

// The value after the flag's first occurrence; empty when there is none.
std::string ArgAfter(const Args& args, std::string_view flag);
bool HasArg(const Args& args, std::string_view flag);
// The value after the flag's first occurrence becomes value, or the two
// are appended.
void SetArg(Args& args, std::string_view flag, std::string value);
// Takes out every occurrence of the flag and the value after it.
void DropArg(Args& args, std::string_view flag);

}  // namespace tulvo::deliver
