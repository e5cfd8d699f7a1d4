// The id reservation of a proposal while its batches are laid over a
// timeline, so the proposal's ids never collide with the live timeline's.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

namespace tulvo::engine {

struct Mint {
  int64_t next = 0;  // the proposal's own id counter
  std::unordered_set<std::string> taken;

  // False for an id already taken; otherwise records it and answers true.
  // What it records stays recorded even when the asking batch is refused.
  bool take(const std::string& id);
};

}  // namespace tulvo::engine
