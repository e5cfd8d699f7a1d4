// Which slot of the frame file a viewer presents.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tulvo::shell {

struct SlotHead {
  uint32_t seq = 0;
  int32_t frame = 0;
  uint32_t gen = 0;
  uint32_t flag = 0;  // 1: PQ-encoded pixels
};

// The slot headers as the file holds them, 32 bytes each.
std::vector<SlotHead> ParseSlots(std::span<const uint8_t> bytes);

// Only whole slots (seq even, not 0) of generation gen count: the exact
// frame wins; else, while playing, the nearest one behind the target in
// the play direction, the lower index on a tie. Still (dir 0) takes the
// exact frame alone.
std::optional<int> ChooseSlot(std::span<const SlotHead> slots, uint32_t gen, int32_t target,
                              int32_t dir);

}  // namespace tulvo::shell
