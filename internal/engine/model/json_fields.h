// The JSON keys of a record, in the order its fields are declared.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::engine {

template <jsonform::Record R>
std::vector<std::string> jsonFields() {
  std::vector<std::string> keys;
  std::apply([&](const auto&... f) { (keys.emplace_back(f.key), ...); }, R::fields());
  return keys;
}

}  // namespace tulvo::engine
