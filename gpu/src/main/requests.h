// The request loop of tulvo-gpu and what it asks of the engine: one JSON
// request line in, one reply line out, until standard input ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "gpu/src/engine/description.h"
#include "internal/gpu/wire/records.h"

namespace tulvo::gpu {

// What the loop asks of the engine.
class Requests {
 public:
  virtual ~Requests() = default;
  virtual Description info() const = 0;
  // Draws one frame; the error message, if it failed.
  virtual std::optional<std::string> frame(const wire& request) = 0;
  // Drops the kept effect states whose key begins with the prefix.
  virtual void forget(std::string_view prefix) = 0;
};

// Serves request lines from in until it ends, fails to read or holds a
// line that is not UTF-8, or until a reply cannot be written or flushed;
// returns the exit status, 0. The program must ignore SIGPIPE, so that a
// backend that closed its end makes a failed write rather than a kill.
int serve(std::FILE* in, std::FILE* out, Requests& engine);

// The reply lines, each compact JSON with its keys in ascending order and
// text as UTF-8 bytes, ended by one line feed.
std::string descriptionLine(const Description&);  // {"adapter",…,"ok":true,"protocol":4}
std::string errorLine(std::string_view message);  // {"error":…,"ok":false}
std::string okLine();                             // {"ok":true}

}  // namespace tulvo::gpu
