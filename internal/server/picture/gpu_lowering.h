// The compositor's prepared pictures, placements and grades as the GPU
// client's in-memory records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/gpu/layer.h"
#include "internal/server/picture/grade_program.h"
#include "internal/server/picture/placement.h"
#include "internal/text/pic.h"

namespace tulvo::picture {

// The base record of a layer: its picture (borrowed, so pic must outlive the
// frame's exchange), where it lands, its grade and how it is cut and mixed
// on a W × H canvas.
gpu::Layer ToGPU(const text::Pic& pic, std::span<const Xform> xs, const GradeProg* grade, bool tile,
                 std::optional<std::vector<float>> mask, double radius, double opacity,
                 const Window& crop, uint32_t mode, int W, int H);

// The grade program as the GPU's grade; none for none.
std::shared_ptr<const gpu::Grade> gradeOf(const GradeProg* prog);

// A node's qualifier with its hue span worked out.
gpu::Qualifier KeyOf(const engine::Qualifier& q);

// Logs whether frame f went to the GPU and why, when TULVO_GPU_TRACE is "1".
void traceGPU(bool on, int64_t f, std::string_view reason);

}  // namespace tulvo::picture
