// What `hello` and `info` tell of the device; free of Vulkan, so the request
// loop shares it without linking the engine.
#pragma once

#include <cstdint>
#include <string>

namespace tulvo::gpu {

struct Description {
  std::string adapter, backend, device_type;
  std::uint64_t max_buffer = 0;
};

}  // namespace tulvo::gpu
