// The one engine object of the GPU helper: the chosen adapter, its device and
// compute queue, the kernels' pipelines, the named buffer slots and the work
// of the request being recorded.
#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/buffer_slot.h"
#include "gpu/src/engine/description.h"
#include "gpu/src/engine/gpu_buffer.h"
#include "gpu/src/engine/pipelines.h"
#include "gpu/src/engine/recording.h"
#include "gpu/src/engine/shared_map.h"
#include "gpu/src/engine/sizes.h"
#include "internal/errs/error.h"
#include "internal/gpu/wire/records.h"

namespace tulvo::gpu {

// A picture an echo or a trail keeps from one frame to the next, with the
// frame counter's value at its last use.
struct EffectState {
  GpuBuffer buffer;
  std::uint64_t used = 0;
};

class RenderEngine {
 public:
  // Opens the adapter TULVO_GPU_SOFTWARE allows and builds every pipeline;
  // the error is the start-up failure line's message. With wideStores false
  // the kernels store 32-bit words even where the device has 64-bit
  // integers, as on a device without them.
  static errs::Result<std::unique_ptr<RenderEngine>> make(bool wideStores = true);
  RenderEngine(const RenderEngine&) = delete;
  RenderEngine& operator=(const RenderEngine&) = delete;
  ~RenderEngine();

  const Description& info() const { return description_; }
  // The largest storage binding, the bound on a frame's w × h × 16 bytes.
  std::uint64_t MaxBuffer() const { return description_.max_buffer; }
  // The most texels one texel view reads.
  std::uint64_t MaxTexels() const { return limits_.maxTexelBufferElements; }
  // Whether a texel view reads 16-bit RGBA channels as 0..1.
  bool ReadsRGBA16() const { return readsRGBA16_ && useRGBA16_; }
  // Keeps to floats as a device that reads no such texels, so that tests
  // reach that road.
  void UseRGBA16(bool use) { useRGBA16_ = use; }
  // Keeps to one pass a layer, as without place_run, so that tests compare the two.
  void UseRuns(bool use) { useRuns_ = use; }
  bool UsesRuns() const { return useRuns_; }
  // The place_run passes recorded so far.
  std::uint64_t Runs() const { return runs_; }
  // Lowers the bound, so that tests reach it with small frames.
  void LimitBuffer(std::uint64_t bytes) { description_.max_buffer = bytes; }

  // Draws one frame request's layers and writes the result into the shared
  // file at its `out`; the error is the reply's message.
  errs::Status frame(const wire& request);
  // Draws one layer of the request into lay and submits it.
  errs::Status draw_layer(const wire& request, const wireLayer& layer, const GpuBuffer& lay);
  // Draws a layer of neither nodes nor matte straight onto the canvas and
  // its coverage and submits it; with `empty` the canvas so far is taken
  // as zero (not read) and written whole.
  errs::Status place_mix(const wire& request, const wireLayer& layer, const Bind& canvas,
                         const Bind& cover, bool empty);
  // Draws a run of such layers (32 placements in all, each picture read in
  // place, no curve, LUT or mask, no box of RunRegions reached by more than
  // runSlots) onto the canvas, a place_run pass a box, and submits them.
  errs::Status place_run(const wire& request, std::span<const wireLayer> layers, const Bind& canvas,
                         const Bind& cover, bool empty);
  // The w × h canvas and its coverage as the passes bind them: within a
  // frame drawn in place, the result's place in the shared file; else the
  // canvas and cover slots.
  std::pair<Bind, Bind> Canvas(std::uint32_t w, std::uint32_t h);
  // Drops the effect states whose key begins with the prefix.
  void forget(std::string_view prefix);
  // Whether an effect state is kept under exactly this key.
  bool Keeps(std::string_view key) const { return states_.find(key) != states_.end(); }
  // The frame requests that passed the size check.
  std::uint64_t Frames() const { return frames_; }
  const SharedMap& Shared() const { return shared_; }
  // Bytes [off, off + n) of the shared file bound in place, when the device
  // reads host memory and the range is aligned for a binding; else none.
  std::optional<Bind> SharedRange(std::uint64_t off, std::uint64_t n) const;

  // The slot's buffer, grown to at least `asked` bytes.
  const GpuBuffer& Take(Slot s, std::uint64_t asked);
  const BufferSlot& SlotState(Slot s) const { return slots_[static_cast<std::size_t>(s)]; }

  // A new command buffer of the current request; submit it once recorded.
  Recording Record();
  void Submit(Recording& recording);
  // The request's one fence wait. Afterwards "staging" holds what was copied into it.
  void Finish();
  // From HoldWork on, what is submitted waits; ReleaseWork runs it, or
  // drops it without running it.
  void HoldWork();
  void ReleaseWork(bool run);
  // The first n bytes of "staging" (n within its size), valid until it grows.
  std::span<const std::byte> Staged(std::uint64_t n) const;

  // Draws pic into lay through the first 32 placements over pl.rect (pl.n
  // is set here); records nothing without placements or with an empty rect.
  // Without `below` lay is taken as zero and every pixel of pl.rect written.
  void place_pass(Recording& rec, Place pl, std::span<const Xf> xs, const Bind& pic,
                  const GpuBuffer& lay, const GpuBuffer& curve, const GpuBuffer& lut,
                  const GpuBuffer& mask, bool below = true);
  // One fxpix step over the W × H layer buffer: its third picture is the
  // state buffer given, else "aux".
  void fx_pass(Recording& rec, std::uint32_t W, std::uint32_t H, const GpuBuffer& lay,
               const GpuBuffer* state, const Fx& block);
  // One box pass of radius r from src into dst, along rows when dir is 0.
  void box_pass(Recording& rec, std::uint32_t W, std::uint32_t H, std::int32_t r, std::uint32_t dir,
                const GpuBuffer& src, const GpuBuffer& dst);
  // Blurs buf in place by each radius above 0 in turn through "tmp": along
  // rows then columns, or with oneWay only along `dir`.
  void box_blur(Recording& rec, std::uint32_t W, std::uint32_t H, const GpuBuffer& buf,
                std::span<const std::int32_t> radii, bool oneWay = false, std::uint32_t dir = 0);
  // Combines the layer buffer with the picture kept under the state's key
  // (kind 28 echo, 29 trail) and keeps the result, refreshing the state's
  // last use; a state first seen, reset or outgrown by the frame starts over.
  void state_pass(Recording& rec, std::uint32_t W, std::uint32_t H, const GpuBuffer& lay,
                  const State& state, std::uint32_t kind);
  // kind 0 makes the plane from the matte source in lay; any other kind
  // multiplies lay by the plane.
  // The box limits the pass (all of w × h without one).
  void matte_pass(Recording& rec, const GpuBuffer& lay, const GpuBuffer& plane, const Matte& mt,
                  std::optional<PixelBox> box = std::nullopt);

 private:
  RenderEngine();
  // Maps the request's shared file and binds it for the device when it can be.
  errs::Status mapShared(const std::string& path);
  errs::Status drawFrame(const wire& request);
  // With `empty` the first layer draws onto the canvas uncleared.
  errs::Status drawLayers(const wire& request, const GpuBuffer& lay, const Bind& canvas,
                          const Bind& cover, bool empty);
  // Where the frame's float result lies in the shared file, when the passes
  // can draw the canvas there (colours, then coverage if asked for): none
  // when they can't, and the result is copied there after.
  std::optional<std::pair<Bind, Bind>> resultInPlace(const wire& request, std::uint32_t n);
  errs::Status readBack(const wire& request, std::uint32_t n);
  // Records zeroing what of the W × H layer buffer may be non-zero outside
  // `kept` (a box the next pass writes whole).
  void clearLayer(Recording& rec, const GpuBuffer& lay, std::uint32_t W, std::uint32_t H,
                  const PixelBox& kept);
  // After a layer's work is submitted: only `box` of the layer buffer may be non-zero.
  void layerHolds(const PixelBox& box);
  // Drops the states unused for 600 frame requests.
  void ageStates();

  VkInstance instance_ = VK_NULL_HANDLE;  // the process's one, not the engine's own
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  std::uint32_t family_ = 0;
  VkPhysicalDeviceLimits limits_{};
  bool readsRGBA16_ = false;
  bool useRGBA16_ = true;
  bool useRuns_ = true;
  std::uint64_t runs_ = 0;
  Description description_;
  std::unique_ptr<Gpu> gpu_;
  std::unique_ptr<Pipelines> pipelines_;
  std::array<BufferSlot, slotCount> slots_;
  std::unique_ptr<Work> work_;
  SharedMap shared_;
  GpuBuffer sharedBuffer_;  // the mapping imported, or empty
  std::uint64_t frames_ = 0;
  // Within a frame request, the box outside which the layer buffer is zero;
  // none when not known (the whole buffer may hold anything).
  bool inFrame_ = false;
  std::optional<PixelBox> layUsed_;
  // Within a frame drawn in place: its canvas and coverage.
  std::optional<std::pair<Bind, Bind>> canvasAt_;
  std::map<std::string, EffectState, std::less<>> states_;
};

}  // namespace tulvo::gpu
