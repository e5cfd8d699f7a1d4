// Refitting one clip's picture to a new frame shape: a picture that filled
// the old frame fills the new one, placed on its subject, where the old
// frame looked or in the middle, and with following on, x/y keys that keep
// a moving subject in the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/jsonform/record.h"
#include "internal/render/subject.h"
#include "internal/server/host/host.h"

namespace tulvo::oprun {

// One report row of a reframe: what became of a clip on a video track.
struct Reframed {
  std::string clip;
  std::string track;
  std::string what;  // filled, fitted, kept, redrawn or told
  std::string by;    // subject, keep, middle, "subject, followed", or a kept motion's shape
  double scale = 0;
  double pos_x = 0;
  double pos_y = 0;
  int64_t keys = 0;  // x keys that following wrote

  static constexpr auto fields() {
    using namespace jsonform;
    using R = Reframed;
    return std::tuple{
        field("clip", &R::clip),       field("track", &R::track),     field("what", &R::what),
        omitEmpty("by", &R::by),       omitEmpty("scale", &R::scale), omitEmpty("pos_x", &R::pos_x),
        omitEmpty("pos_y", &R::pos_y), omitEmpty("keys", &R::keys),
    };
  }
};

// How clips are refitted: the mode ("fit", anything else fills), the
// centre ("subject", "keep" or "middle"), the follow window in seconds (0:
// no keys), both frames' aspects and the new timeline's rate.
struct FitAsk {
  std::string mode = "fill";
  std::string centre = "subject";
  double window = 0;
  double oldAspect = 16.0 / 9.0;
  double newAspect = 16.0 / 9.0;
  double rate = 25;
  std::stop_token stop;  // ends a detail read early
};

// A point of a picture: its offset from the picture's centre in picture
// widths and heights, y downwards.
struct PicturePoint {
  double cx = 0;
  double cy = 0;
};

// Refits the clip, whose source is src, to the new frame and fills row's
// what, by, scale, pos_x, pos_y and keys.
void ReframeClip(const server::Server& s, engine::Clip& clip, const engine::Source& src,
                 const FitAsk& ask, Reframed& row);

// Where the subject of the clip's first seconds sits: the moving subject,
// else where the picture's detail is; none when neither read finds one.
std::optional<PicturePoint> subjectCentre(const server::Server& s, const engine::Clip& clip,
                                          const engine::Source& src, double rate,
                                          std::stop_token stop);

// Where the detail of one small grey frame of the source sits, weighted by
// its edges; none when the read fails or the frame is too flat.
std::optional<PicturePoint> detailCentre(const server::Server& s, std::string_view sourceID,
                                         int64_t frame, double rate, std::stop_token stop);

// The same centre from 160 x 90 grey values, rows top to bottom.
std::optional<PicturePoint> detailOf(std::string_view grey);

using KeyPair = std::pair<std::vector<engine::Key>, std::vector<engine::Key>>;

// The x and y keys that follow the clip's subject over its first 120 s;
// none for a clip that does not play its source straight at speed 1.
KeyPair followKeys(const server::Server& s, const engine::Clip& clip, const engine::Source& src,
                   double rate, double window, double pw1, double ph1);

// The x and y keys from subject points read 8 a second, smoothed over the
// window, for a clip reading from clipIn for clipLen frames whose picture
// is pw1 x ph1 frames large; none when the subject stays put.
KeyPair FollowPath(const std::vector<render::SubjPoint>& points, int64_t clipIn, int64_t clipLen,
                   double window, double pw1, double ph1);

}  // namespace tulvo::oprun
