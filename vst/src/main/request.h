// The requests of tulvo-vst, one JSON object per line, tagged by "op".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/errs/error.h"
#include "internal/gpu/wire/json_tree.h"

namespace tulvo::vst {

using gpu::JsonTree;

struct Hello {};

struct Scan {
  std::vector<std::string> dirs;
};

struct Render {
  std::string plugin;
  JsonTree params{.kind = JsonTree::Kind::object};
  double rate = 0;
  std::uint64_t frames = 0;  // at most what a signed 32-bit count holds
  std::string shm;
  std::uint64_t in = 0;
  std::uint64_t out = 0;
};

using Req = std::variant<Hello, Scan, Render>;

// The request on a line, or the reader's reason for refusing it: a syntax
// error anywhere, else one beginning "missing field", "duplicate field",
// "unknown variant", "invalid type" or "invalid value".
errs::Result<Req> ReadReq(std::string_view line);

}  // namespace tulvo::vst
