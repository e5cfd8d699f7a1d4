// Finding what a composition's texts name: the params block, the picture
// inputs a page reads, and the library and font files it loads. Each is a
// hand-written scan for a fixed pattern (no regular-expression engine, whose
// backtracking grows with a page's size); the patterns are in the comments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::motion {

// The text of the first element matching
//   (?s)<script[^>]*id=["']tulvo-params["'][^>]*>(.*?)</script>
// or nothing when there is none.
std::optional<std::string_view> ParamsBlock(std::string_view page);

// Every input name read as tulvo\.input\(\s*['"]([A-Za-z0-9_-]+)['"],
// in order, repeats included.
std::vector<std::string> InputRefs(std::string_view text);

// Every file named as lib/([A-Za-z0-9_.-]+\.(?:js|mjs)).
std::vector<std::string> LibRefs(std::string_view text);

// Every file named as fonts/([A-Za-z0-9_.-]+\.(?:ttf|otf|woff2?)).
std::vector<std::string> FontRefs(std::string_view text);

}  // namespace tulvo::motion
