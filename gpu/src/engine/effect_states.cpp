// The echo and trail pictures kept from one frame request to the next.
#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/buffer_slot.h"
#include "gpu/src/engine/render_engine.h"

namespace tulvo::gpu {

void RenderEngine::state_pass(Recording& rec, std::uint32_t W, std::uint32_t H,
                              const GpuBuffer& lay, const State& state, std::uint32_t kind) {
  const std::uint64_t bytes = std::uint64_t{W} * H * 16;
  auto found = states_.find(state.key);
  // A kept picture is only combined with when it is there and covers the frame.
  std::int32_t fresh = 1;
  if (found != states_.end() && found->second.buffer.size >= bytes) {
    fresh = state.reset ? 1 : 0;
    found->second.used = frames_;
  } else {
    constexpr VkBufferUsageFlags usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                         VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                         VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    EffectState made{.buffer = gpu_->make(SlotSize(bytes), usage, false), .used = frames_};
    if (found != states_.end()) {
      // Work already recorded in this request may still use the old one.
      gpu_->retire(found->second.buffer);
      found->second = made;
    } else {
      found = states_.emplace(state.key, made).first;
    }
  }
  Fx block{.w = W, .h = H, .kind = kind, .i0 = fresh, .p = {state.fade, 0, 0, 0}};
  if (state.tint) {
    block.tinted = 1;
    block.tint = {(*state.tint)[0], (*state.tint)[1], (*state.tint)[2], 0};
  }
  fx_pass(rec, W, H, lay, &found->second.buffer, block);
}

}  // namespace tulvo::gpu
