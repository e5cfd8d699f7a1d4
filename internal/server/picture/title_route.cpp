/*
 * Turns the query into a title record and a set of bounded numbers, draws that one frame and
 * replies with it as a PNG. Bad numbers are replaced or clamped, so only an unreadable title gives
 * a 400, while a failed drawing or encoding gives a 500. Success headers are set after those
 * steps, so a failure reply carries none of them.
 */
#include "internal/server/picture/title_route.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "internal/server/host/adapters.h"
#include "internal/server/http/reply.h"
#include "internal/text/layout_cache.h"
#include "internal/text/png.h"
#include "internal/text/title_frame.h"
#include "internal/text/title_states.h"
#include "internal/textfmt/base64.h"

namespace tulvo::picture {

using server::Request;
using server::Response;

namespace {

// The query's number held within lo … hi; the default when it is missing
// or not a decimal number.
double number(const Request& req, const char* key, double fallback, double lo, double hi) {
  const std::string v = req.Query(key);
  double n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The whole text must parse: "0x40" stops after its 0 and gives the default. NaN parses but
  // would pass through clamp unchanged, so it is caught here.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || std::isnan(n)) n = fallback;
  return std::clamp(n, lo, hi);
}

errs::Result<engine::Title> titleOf(const std::string& t) {
  const errs::Error bad("t is a title as base64url JSON");
  auto bytes = textfmt::FromBase64URL(t);
  if (!bytes) return bad;
  auto j = jsonform::parse(*bytes);
  if (!j || !j->is_object()) return bad;
  engine::Title title;
  if (!jsonform::fromValue(*j, title)) return bad;
  return title;
}

}  // namespace

void Title(Response& res, Request& req) {
  auto title = titleOf(req.Query("t"));
  if (!title) return server::Fail(res, 400, title.error().message());
  if (title->size == 0) title->size = 0.06;
  // Clamped before the cast, which keeps the value within the integer's range; the fraction is cut
  // off, so 4.9 becomes 4.
  const auto f = static_cast<int64_t>(number(req, "f", 0, -1000000, 1000000));
  const auto n = static_cast<int64_t>(number(req, "n", 1, 1, 10000000));
  const int w = static_cast<int>(number(req, "w", 1280, 16, 3840));
  const int h = static_cast<int>(number(req, "h", 720, 16, 3840));
  const double fps = number(req, "fps", 25, 1, 240);
  auto pic = text::TitleFrame(*title, f, n, w, h, fps);
  if (!pic) return server::Fail(res, 500, pic.error().message());
  auto png = text::PicPNG(*pic);
  if (!png) return server::Fail(res, 500, png.error().message());
  // If this fails the picture is still sent, just without X-Steady.
  if (auto set = text::SetOf(*title, w, h)) {
    const auto [first, end] = text::Steady(**set, f, n);
    res.set("X-Steady", fmt::format("{} {}", first, end));
  }
  res.result(200);
  res.set(server::http::field::content_type, "image/png");
  res.set(server::http::field::cache_control, "max-age=86400");
  res.body() = std::move(*png);
}

void TitleModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("GET /api/title", server::need(s, Title));
}

}  // namespace tulvo::picture
