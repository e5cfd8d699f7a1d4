// A layer's effects: each effect kind's recipe of fxpix steps, box blurs,
// copies and clears over the layer buffer and the scratch slots.
#pragma once

#include <cstdint>

#include "gpu/src/engine/recording.h"
#include "gpu/src/engine/render_engine.h"
#include "gpu/src/engine/sizes.h"
#include "internal/errs/error.h"
#include "internal/gpu/wire/records.h"

namespace tulvo::gpu {

// The fxpix block of one of the effect's steps on a W × H frame, as the
// record gives it.
Fx FxOf(const FX& fx, std::uint32_t W, std::uint32_t H, std::uint32_t kind);

// Records the effect's recipe over the W × H layer buffer; an effect kind
// the GPU has no recipe for fails, naming it.
errs::Status EffectPasses(RenderEngine& engine, Recording& rec, std::uint32_t W, std::uint32_t H,
                          const GpuBuffer& lay, const FX& fx);

// Where the drawn layer may be non-zero on the W × H frame: its rect, or
// all of the frame once a fill, an effect or a kept state reaches past it.
PixelBox LayerExtent(const wireLayer& layer, std::uint32_t W, std::uint32_t H);

// Whether drawing the layer (or its matte source) keeps an echo or trail state.
bool KeepsStates(const wireLayer& layer);

}  // namespace tulvo::gpu
