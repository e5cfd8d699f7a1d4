/*
 * Picks the slot a viewer shows: ParseSlots decodes the raw slot headers, and ChooseSlot scans
 * them once and returns an index, or nullopt when none qualifies.
 */
#include "shell/viewer/slot_choice.h"

#include <cstdlib>

#include "internal/server/picture/viewer/frame_layout.h"
#include "shell/viewer/view_file.h"

namespace tulvo::shell {

std::vector<SlotHead> ParseSlots(std::span<const uint8_t> bytes) {
  auto u32 = [&](size_t at) { return LittleU32(&bytes[at]); };
  // The integer division drops a partial header at the end, so no read below passes the end of
  // bytes.
  std::vector<SlotHead> out(bytes.size() / viewer::kSlotHeader);
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t at = i * viewer::kSlotHeader;
    out[i] = {u32(at), int32_t(u32(at + 4)), u32(at + 8), u32(at + 12)};
  }
  return out;
}

std::optional<int> ChooseSlot(std::span<const SlotHead> slots, uint32_t gen, int32_t target,
                              int32_t dir) {
  std::optional<int> best;
  int64_t bestGap = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    const SlotHead& s = slots[i];
    if (s.seq == 0 || s.seq % 2 != 0 || s.gen != gen) continue;
    if (s.frame == target) return int(i);
    const bool behind = (dir > 0 && s.frame < target) || (dir < 0 && s.frame > target);
    if (!behind) continue;
    // Widened before subtracting: INT32_MAX minus INT32_MIN is 4294967295, more than an int32_t
    // holds.
    const int64_t gap = std::llabs(int64_t(target) - int64_t(s.frame));
    if (!best || gap < bestGap) best = int(i), bestGap = gap;
  }
  return best;
}

}  // namespace tulvo::shell
