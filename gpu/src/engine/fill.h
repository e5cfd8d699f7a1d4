// A layer's fill: its picture drawn once more over the whole frame through
// the fill's placement, blurred and darkened, to lie behind the picture.
#pragma once

#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/grade_inputs.h"
#include "gpu/src/engine/recording.h"
#include "gpu/src/engine/render_engine.h"
#include "internal/gpu/wire/records.h"

namespace tulvo::gpu {

// Records the fill into lay, written whole; `main` is the layer's own place
// block, whose picture and grade the fill shares.
void FillPass(RenderEngine& engine, Recording& rec, const Place& main, const Fill& fill,
              const Bind& pic, const GpuBuffer& lay, const GradeBuffers& graded);

}  // namespace tulvo::gpu
