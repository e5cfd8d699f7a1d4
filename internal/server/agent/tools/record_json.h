// A stored or wire record as a JSON value, for answers built key by key.
#pragma once

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"

namespace tulvo::tools {

template <class T>
nlohmann::json asJSON(const T& record) {
  return nlohmann::json::parse(jsonform::toJSON(record));
}

}  // namespace tulvo::tools
