// Reading metadata tags: the first of several keys that holds a value, and
// camera words without repeats.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::project {

// The trimmed value of the first key, in order, that the tags hold in any
// letter case with a value that is not blank; empty when none does.
std::string Tag(const std::map<std::string, std::string>& tags,
                std::initializer_list<std::string_view> keys);

// The texts in order, leaving out empty ones and those that occur, in any
// letter case, inside the texts kept so far (make Apple and model apple
// give Apple alone).
std::vector<std::string> Uniq(const std::vector<std::string>& texts);

}  // namespace tulvo::project
