// What the machine draws and codes video with: the project.devices op.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/gpu/engine.h"
#include "internal/server/host/opcall.h"

namespace tulvo::picture {

// The op's runner: the project's engine setting, the GPU helper or why
// there is none, the hardware encoders and decoders.
errs::Result<server::OpOut> RunDevices(server::OpCall& c);

// The answer from its parts: the engine setting, the live helper (or none)
// with the reason there is none.
nlohmann::json devicesOf(const std::string& setting, const gpu::Engine* live,
                         const std::string& why);

// The hardware decoding this system uses. On Linux the clip decoders
// decode through VA-API on the render node alone (node: HardwareNode), and
// nothing else is told.
std::string hardwareDecoders(const std::string& node);

}  // namespace tulvo::picture
