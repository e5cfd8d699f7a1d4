// The colour spaces a source's pictures can be in (the list the media and
// grade ops offer, in a fixed order), the views and the scene spaces.
#pragma once

#include <string>
#include <string_view>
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

// The display views and the scene-linear delivery spaces.
const std::vector<std::string>& Views();
const std::vector<std::string>& Scenes();

// Whether id is one of the input spaces.
bool Valid(std::string_view id);
// Whether an input space's pixels are linear light (decoded as floats).
bool Linear(std::string_view id);

}  // namespace tulvo::colour
