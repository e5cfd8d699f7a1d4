#include "gpu/src/engine/mixing.h"

#include <algorithm>

#include "gpu/src/engine/render_engine.h"
#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

void MixPass(Recording& rec, const Mix& mx, const GpuBuffer& layer, const GpuBuffer& canvas,
             const GpuBuffer& cover) {
  rec.Run(Kernel::mix, {layer, canvas, cover, Bind::block(mx)}, GroupsOf16(mx.w), GroupsOf16(mx.h));
}

void RenderEngine::matte_pass(Recording& rec, const GpuBuffer& lay, const GpuBuffer& plane,
                              const Matte& mt) {
  rec.Run(Kernel::matte, {lay, plane, Bind::block(mt)}, GroupsOf16(mt.w), GroupsOf16(mt.h));
}

void SecondPass(Recording& rec, const Sec& sc, std::span<const Node> nodes, const GpuBuffer& lay,
                const GpuBuffer& tables, const GpuBuffer& planes) {
  // The kernel reads no node past the list it is given.
  Sec bounded = sc;
  bounded.n = static_cast<std::uint32_t>(std::min<std::size_t>(sc.n, nodes.size()));
  if (bounded.n == 0) return;
  rec.Run(Kernel::second,
          {lay, Bind::list(nodes.first(bounded.n)), tables, planes, Bind::block(bounded)},
          GroupsOf16(sc.w), GroupsOf16(sc.h));
}

}  // namespace tulvo::gpu
