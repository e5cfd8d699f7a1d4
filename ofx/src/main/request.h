// A request line decoded, or the reason it isn't a request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ofx/src/main/json.h"

namespace tulvo::ofx {

struct Req {
  enum Op { Hello, Scan, Render };
  Op op = Hello;
  std::vector<std::string> dirs;
  Json params;  // an object
  std::string plugin;
  int32_t w = 0;
  int32_t h = 0;
  std::string shm;
  uint64_t in = 0;
  uint64_t out = 0;
  double time = 0;
  // The timeline's rate, its output size and how big the picture is drawn
  // against it; a caller that names none gets 24, the picture's own size
  // and 1.
  double fps = 24;
  int32_t projectW = 0;
  int32_t projectH = 0;
  double scaleX = 1;
  double scaleY = 1;
};

// The decoder's message when the line isn't a request.
std::optional<std::string> decodeRequest(std::string_view line, Req& req);

}  // namespace tulvo::ofx
