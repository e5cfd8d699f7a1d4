// Grey-level statistics of a stretch of a source, read from five frames.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <tuple>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"

namespace tulvo::projects {

// The answer of GET /api/scopes; the five measures run 0 to 1, to three
// decimals.
struct Scopes {
  std::string src;
  std::string media;
  int64_t from = 0, to = 0;  // the frames measured, after clamping
  double mean = 0;
  double lo = 0, hi = 0;  // the levels below which 1 % and 99 % of the pixels lie
  double crushed = 0;     // the share of pixels at levels 0 to 4
  double clipped = 0;     // and at 251 to 255

  static constexpr auto fields() {
    using namespace jsonform;
    using S = Scopes;
    return std::tuple{
        field("src", &S::src), field("media", &S::media),     field("from", &S::from),
        field("to", &S::to),   field("mean", &S::mean),       field("lo", &S::lo),
        field("hi", &S::hi),   field("crushed", &S::crushed), field("clipped", &S::clipped)};
  }
};

// The measures of five frames spread over from..to of the source's media
// (key "plate" when empty); a to below 0 means the last frame.
errs::Result<Scopes> ScopesOf(std::stop_token stop, const server::Server& s, const std::string& src,
                              const std::string& key, int64_t from, int64_t to);

}  // namespace tulvo::projects
