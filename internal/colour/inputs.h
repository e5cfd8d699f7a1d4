// The colour spaces a source's pictures can be in: the list the media and
// grade ops offer, in a fixed order.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::colour {

// One input colour space: its id, how people call it, and the camera maker
// whose encoding it is (empty for the standard ones).
struct Input {
  std::string id;
  std::string label;
  std::string maker;

  bool operator==(const Input&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("id", &Input::id), field("label", &Input::label),
                      omitEmpty("maker", &Input::maker)};
  }
};

// Every input space, in the order they are offered.
const std::vector<Input>& Inputs();

}  // namespace tulvo::colour
