#include "gpu/src/engine/mixing.h"

#include <algorithm>

#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

void mixPass(Recording& rec, const Mix& mx, const GpuBuffer& layer, const GpuBuffer& canvas,
             const GpuBuffer& cover) {
  rec.run(Kernel::mix, {layer, canvas, cover, Bind::block(mx)}, groupsOf16(mx.w), groupsOf16(mx.h));
}

void mattePass(Recording& rec, const Matte& mt, const GpuBuffer& lay, const GpuBuffer& plane) {
  rec.run(Kernel::matte, {lay, plane, Bind::block(mt)}, groupsOf16(mt.w), groupsOf16(mt.h));
}

void secondPass(Recording& rec, const Sec& sc, std::span<const Node> nodes, const GpuBuffer& lay,
                const GpuBuffer& tables, const GpuBuffer& planes) {
  // The kernel reads no node past the list it is given.
  Sec bounded = sc;
  bounded.n = static_cast<std::uint32_t>(std::min<std::size_t>(sc.n, nodes.size()));
  if (bounded.n == 0) return;
  rec.run(Kernel::second,
          {lay, Bind::list(nodes.first(bounded.n)), tables, planes, Bind::block(bounded)},
          groupsOf16(sc.w), groupsOf16(sc.h));
}

}  // namespace tulvo::gpu
