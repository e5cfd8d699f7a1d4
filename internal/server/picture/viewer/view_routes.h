// The routes the page calls to open a native viewer, show a frame in it,
// play, stop and close it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "internal/engine/model/records.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::viewer {

// The body of every viewer route.
struct ViewAsk {
  std::string ID;
  std::string TL;
  std::optional<engine::Timeline> Timeline;  // drawn instead of TL when its w and h are above 0
  int64_t At = 0;
  int64_t Speed = 0;  // frames a step; negative plays backwards; 0 means 1
  int64_t W = 0, H = 0;
  bool HDR = false;

  static constexpr auto fields() {
    using namespace jsonform;
    using A = ViewAsk;
    return std::tuple{
        field("id", &A::ID), field("tl", &A::TL),       field("timeline", &A::Timeline),
        field("at", &A::At), field("speed", &A::Speed), field("w", &A::W),
        field("h", &A::H),   field("hdr", &A::HDR)};
  }
};

// POST /api/view/open, show, play, stop and close.
void ViewModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::viewer
