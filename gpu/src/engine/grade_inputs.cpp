/*
 * Turns the grading part of a request into GPU buffers and the parameters that describe them.
 * Curves, LUTs and masks are read from the shared file by offset, checked for size and recorded as
 * uploads. GradeInputs serves one layer, with a buffer for each kind of data; NodeInputs serves a
 * list of nodes, packing their tables into one buffer and their planes into another. On an error
 * the recording may already hold some of the uploads.
 */
#include "gpu/src/engine/grade_inputs.h"

#include <fmt/format.h>

#include <algorithm>

#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

namespace {

Vec4 rgb0(const std::array<double, 3>& v) { return {Narrow(v[0]), Narrow(v[1]), Narrow(v[2]), 0}; }

// The matrix is stored row by row, four values each: row 1 is elements 4 to 7.
Vec4 row(const std::array<double, 12>& m, std::size_t r) {
  return {Narrow(m[4 * r]), Narrow(m[4 * r + 1]), Narrow(m[4 * r + 2]), Narrow(m[4 * r + 3])};
}

errs::Error tooLarge(std::string_view what) {
  return errs::Error(fmt::format("{} are more than this GPU holds in one buffer", what));
}

}  // namespace

// A size that overflows and one above the buffer limit end in the same error. Both callers size
// their reads from the shared file with this.
errs::Result<std::uint64_t> LutBytes(const RenderEngine& engine, std::uint32_t n) {
  if (n < 2) return errs::Error(fmt::format("a LUT needs at least 2 points a side, not {}", n));
  auto bytes = PlaneBytes(n, n, n);
  if (bytes) bytes = TimesChecked(*bytes, 12);
  if (!bytes || *bytes > engine.MaxBuffer()) {
    return errs::Error(
        fmt::format("a LUT of {} points a side is more than this GPU holds in one buffer", n));
  }
  return *bytes;
}

// All three buffers are taken even when the layer lacks the data, so the returned pointers are set
// in each case; the flags in pl tell which buffers hold something.
errs::Result<GradeBuffers> GradeInputs(RenderEngine& engine, Recording& rec, const wire& request,
                                       const wireLayer& layer, Place& pl) {
  const SharedMap& shared = engine.Shared();
  const GpuBuffer* curve = &engine.Take(Slot::curve, curveBytes);
  std::uint64_t lutSize = 16;
  if (layer.grade && layer.grade->lut) {
    auto bytes = LutBytes(engine, layer.grade->lut->n);
    if (!bytes) return bytes.error();
    lutSize = *bytes;
  }
  const GpuBuffer* lut = &engine.Take(Slot::lut, lutSize);
  if (const auto& g = layer.grade) {
    pl.graded = 1;
    pl.m0 = row(g->m, 0);
    pl.m1 = row(g->m, 1);
    pl.m2 = row(g->m, 2);
    if (g->wheels) {
      pl.wheels = 1;
      pl.gain = rgb0(g->wheels->gain);
      pl.lift = rgb0(g->wheels->lift);
      pl.gamma = rgb0(g->wheels->gamma);
    }
    if (g->curve) {
      auto bytes = shared.Region(*g->curve, curveBytes);
      if (!bytes) return bytes.error();
      rec.Upload(*curve, 0, *bytes);
      pl.curved = 1;
    }
    if (g->lut) {
      auto bytes = shared.Region(g->lut->off, lutSize);
      if (!bytes) return bytes.error();
      rec.Upload(*lut, 0, *bytes);
      pl.luted = 1;
      pl.lutn = g->lut->n;
      pl.lutmix = g->mix;
    }
  }
  // One float a pixel, widened before the product: 1920 × 1080 gives 8,294,400 bytes.
  std::uint64_t plane = std::uint64_t{request.w} * request.h * 4;
  const GpuBuffer* mask = &engine.Take(Slot::mask, layer.mask ? plane : 16);
  if (layer.mask) {
    auto bytes = shared.Region(*layer.mask, plane);
    if (!bytes) return bytes.error();
    rec.Upload(*mask, 0, *bytes);
    pl.masked = 1;
  }
  return GradeBuffers{curve, lut, mask};
}

// Works in two passes, since the size of the planes buffer is known only after the last node: the
// loop gathers tables, plane offsets and blocks, and the buffers are taken and filled afterwards.
errs::Result<NodeBuffers> NodeInputs(RenderEngine& engine, Recording& rec, const wire& request,
                                     const std::vector<wireNode>& nodes) {
  const SharedMap& shared = engine.Shared();
  const std::uint64_t frame = std::uint64_t{request.w} * request.h;
  std::vector<std::byte> tables;
  std::vector<std::uint64_t> planeOffsets;
  NodeBuffers out;
  // Appends a region of the shared file to the tables; 1 + its first float's index.
  auto append = [&](std::uint64_t off, std::uint64_t n) -> errs::Result<std::uint32_t> {
    auto bytes = shared.Region(off, n);
    if (!bytes) return bytes.error();
    auto total = PlusChecked(tables.size(), n);
    if (!total || *total > engine.MaxBuffer()) return tooLarge("the grade nodes' tables");
    // Counted in floats, with 1 added so that 0 stays free for no table: after 1024 bytes the next
    // table gets 257.
    auto at = static_cast<std::uint32_t>(tables.size() / 4 + 1);
    tables.insert(tables.end(), bytes->begin(), bytes->end());
    return at;
  };
  for (const wireNode& node : nodes) {
    // The mix travels in the last place of key1 and is needed without a key too; the key branch
    // replaces all of key1 and so repeats it.
    Node b{.key1 = {0, 0, 0, node.mix}, .mode = node.mode};
    if (const auto& g = node.grade) {
      b.flags |= nodeGraded;
      b.m0 = row(g->m, 0);
      b.m1 = row(g->m, 1);
      b.m2 = row(g->m, 2);
      if (g->wheels) {
        b.flags |= nodeWheels;
        b.gain = rgb0(g->wheels->gain);
        b.lift = rgb0(g->wheels->lift);
        b.gamma = rgb0(g->wheels->gamma);
      }
      if (g->curve) {
        auto at = append(*g->curve, curveBytes);
        if (!at) return at.error();
        b.curve = *at;
      }
      if (g->lut) {
        auto bytes = LutBytes(engine, g->lut->n);
        if (!bytes) return bytes.error();
        auto at = append(g->lut->off, *bytes);
        if (!at) return at.error();
        b.lut = *at;
        b.lutn = g->lut->n;
        b.lutmix = g->mix;
      }
    }
    if (const auto& k = node.key) {
      // The key's edge is a ramp over soft: 0 or less divides by zero.
      if (!(k->soft > 0))
        return errs::Error(fmt::format("a key's softness must be more than 0, not {}", k->soft));
      b.flags |= nodeKeyed;
      b.key0 = {k->hue, k->hue_width, k->sat_lo, k->sat_hi};
      b.key1 = {k->luma_lo, k->luma_hi, k->soft, node.mix};
      // A test is switched on by its bounds: a saturation range of 0 to 0.4 is tested, while 0 to
      // 0 means no saturation test.
      if (k->hue_width > 0) b.flags |= nodeHueTest;
      if (k->sat_lo > 0 || k->sat_hi > 0) b.flags |= nodeSatTest;
      if (k->luma_lo > 0 || k->luma_hi > 0) b.flags |= nodeLumaTest;
    }
    if (node.invert) b.flags |= nodeInvert;
    // Planes lie end to end in node order, and the index is again one more than the first float's:
    // with frames of 100 pixels the third plane gets 201.
    if (node.plane) {
      // The planes' size is checked below, so this index fits 32 bits.
      b.plane = static_cast<std::uint32_t>(1 + planeOffsets.size() * frame);
      planeOffsets.push_back(*node.plane);
    }
    out.blocks.push_back(b);
  }
  // Counting at least one plane keeps the buffer from being empty when no node has one; the 16
  // bytes below do the same for the tables.
  auto planesSize = TimesChecked(std::max<std::uint64_t>(1, planeOffsets.size()), frame * 4);
  if (!planesSize || *planesSize > engine.MaxBuffer()) return tooLarge("the grade nodes' planes");
  if (tables.empty()) tables.resize(16);
  out.tables = &engine.Take(Slot::tables, tables.size());
  rec.Upload(*out.tables, 0, tables);
  out.planes = &engine.Take(Slot::planes, *planesSize);
  for (std::size_t k = 0; k < planeOffsets.size(); ++k) {
    auto bytes = shared.Region(planeOffsets[k], frame * 4);
    if (!bytes) return bytes.error();
    rec.Upload(*out.planes, k * frame * 4, *bytes);
  }
  return out;
}

}  // namespace tulvo::gpu
