#include "internal/server/picture/devices.h"

#include <filesystem>
#include <system_error>

#include "internal/deliver/encoders.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"

namespace tulvo::picture {

std::string hardwareDecoders(const gpu::Engine* live, bool renderNode) {
#if defined(_WIN32)
  (void)live, (void)renderNode;
  return "d3d11va: h264, hevc, av1, vp9";
#elif defined(__APPLE__)
  (void)live, (void)renderNode;
  return "videotoolbox: h264, hevc, av1, vp9, prores";
#else
  if (live && live->Info.Adapter.find("NVIDIA") != std::string::npos)
    return "cuda: h264, hevc, av1, vp9";
  if (renderNode) return "vaapi: h264, hevc, av1, vp9";
  return "";
#endif
}

nlohmann::json devicesOf(const std::string& setting, const gpu::Engine* live,
                         const std::string& why) {
  std::error_code ec;
  nlohmann::json out = {
      {"engine", setting},
      {"encoders", deliver::HardwareEncoders()},
      {"decoders", hardwareDecoders(live, std::filesystem::exists("/dev/dri/renderD128", ec))}};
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
  if (!e) return errs::Error(errs::Kind::conflict, "no project is open");
  const std::string setting = engine::Settings(*e->Project())["engine"].get<std::string>();
  gpu::Engine* live = gpu::Get();
  server::OpOut out;
  out.Result = devicesOf(setting, live, live ? "" : gpu::Why());
  return out;
}

}  // namespace tulvo::picture
