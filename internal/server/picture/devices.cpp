/*
 * Answers what the machine can draw and code video with, as one JSON object. RunDevices gathers
 * the project's engine setting and the live GPU helper, and devicesOf shapes them together with
 * the hardware encoders and decoders.
 */
#include "internal/server/picture/devices.h"

#include "internal/deliver/encoders.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/server/picture/yuv_read.h"

namespace tulvo::picture {

std::string hardwareDecoders(const std::string& node) {
#if defined(_WIN32)
  (void)node;
  return "d3d11va: h264, hevc, av1, vp9";
#elif defined(__APPLE__)
  (void)node;
  return "videotoolbox: h264, hevc, av1, vp9, prores";
#else
  if (node.empty()) return "";
  std::string said = "vaapi: ";
  // "vaapi: " is 7 characters long, so the comma goes before each codec but the first.
  for (const char* codec : hwDecoders) said += std::string(said.size() > 7 ? ", " : "") + codec;
  return said;
#endif
}

nlohmann::json devicesOf(const std::string& setting, const gpu::Engine* live,
                         const std::string& why) {
  nlohmann::json out = {{"engine", setting},
                        {"encoders", deliver::HardwareEncoders()},
                        {"decoders", hardwareDecoders(HardwareNode())}};
  // Without a helper "gpu" is still there as null, and "why_no_gpu" appears even when the reason
  // is empty.
  if (live) {
    out["gpu"] = {
        {"name", live->Info.Adapter}, {"api", live->Info.Backend}, {"kind", live->Info.DeviceType}};
  } else {
    out["gpu"] = nullptr;
    out["why_no_gpu"] = why;
  }
  return out;
}

errs::Result<server::OpOut> RunDevices(server::OpCall& c) {
  auto e = c.Srv.Engine();
  // The setting is read from the project, so the op needs one open.
  if (!e) return errs::Error(errs::Kind::conflict, "no project is open");
  const std::string setting = engine::Settings(*e->Project())["engine"].get<std::string>();
  gpu::Engine* live = gpu::Get();
  server::OpOut out;
  out.Result = devicesOf(setting, live, live ? "" : gpu::Why());
  return out;
}

}  // namespace tulvo::picture
