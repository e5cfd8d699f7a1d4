// A timeline frame read as scopes: each channel's level statistics, the
// frame's colour cast and peak saturation, and on request the waveform,
// parade, vectorscope and histogram pictures.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/render/scope_pictures.h"
#include "internal/server/host/host.h"
#include "internal/server/projects/record_frames.h"

namespace tulvo::projects {

struct FrameScopes {
  int64_t At = 0;
  render::ChannelStats Luma, R, G, B;
  std::array<double, 2> Cast{};  // the means of Cb and Cr
  double Saturation = 0;         // the greatest chroma length of any pixel
  // 256 shares of the pixels per channel; only with pictures.
  std::map<std::string, std::vector<double>> Histogram;
  std::string HDR;
  // Each picture as a PNG data URL; only with pictures.
  std::map<std::string, std::string> Pictures;
  // The same pictures as PNG bytes, for callers inside the backend.
  std::map<std::string, std::string> Raw;

  static constexpr auto fields() {
    using namespace jsonform;
    using S = FrameScopes;
    return std::tuple{field("at", &S::At),
                      field("luma", &S::Luma),
                      field("r", &S::R),
                      field("g", &S::G),
                      field("b", &S::B),
                      field("cast", &S::Cast),
                      field("saturation", &S::Saturation),
                      omitEmpty("histogram", &S::Histogram),
                      omitEmpty("hdr", &S::HDR),
                      omitEmpty("pictures", &S::Pictures)};
  }
};

// The timeline's size, scaled to 1920 on its longer side when it is longer
// than that, each side then even and at least 2.
DrawSize ScopeSize(int64_t w, int64_t h);

// Draws frame f of the timeline (in the HDR form, when one is given) and
// reads its scopes; the compositor's error as it is.
errs::Result<FrameScopes> ReadScopes(const server::Server& s, std::stop_token stop,
                                     std::shared_ptr<engine::Engine> e,
                                     std::shared_ptr<const engine::Timeline> t, int64_t f,
                                     const std::string& hdr, bool pictures);

}  // namespace tulvo::projects
