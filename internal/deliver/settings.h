// The delivery settings a render request may add to its preset. Every
// field is left out of JSON when empty, zero or false; absent settings
// count as an all-empty record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "internal/jsonform/record.h"

namespace tulvo::deliver {

struct Deliver {
  std::string container;  // mp4, mov, mkv, webm or mxf
  std::string codec;      // h264, hevc, prores, dnxhr, ffv1, av1 or vp9
  std::string profile;    // a ProRes or DNxHR profile
  std::optional<int64_t> crf;
  std::string bitrate;  // FFmpeg's notation, replaces the rate factor
  std::string speed;    // the encoder's -preset
  std::string encoder;  // "software", or empty for the machine's own
  std::string engine;   // "gpu" or "cpu"
  std::string pix;      // the encoder's pixel format
  std::string audio;    // aac, pcm16, pcm24, flac, mp3, opus or none
  std::string audio_bitrate;
  int64_t audio_rate = 0;
  int64_t channels = 0;
  int64_t w = 0, h = 0;  // used only when both are at least 1
  double fps = 0;        // 0 keeps the timeline's
  bool alpha = false;
  std::string hdr;       // pq or hlg
  std::string view;      // rec709, srgb or display_p3 (ACES projects)
  std::string scene;     // acescg or aces2065 (an ACES project's EXR sequence)
  std::string sequence;  // png, tiff, exr, dpx or jpg
  std::optional<double> loudness;  // target LUFS; present turns normalisation on
  std::optional<double> peak;      // true-peak ceiling in dBTP; absent means -1
  std::string captions;            // srt or vtt
  int64_t workers = 0;             // compositors drawing at once; 0 lets the machine decide
  bool cache = false;              // reuse and keep stretches of the render cache

  static constexpr auto fields() {
    using namespace jsonform;
    using D = Deliver;
    return std::tuple{omitEmpty("container", &D::container),
                      omitEmpty("codec", &D::codec),
                      omitEmpty("profile", &D::profile),
                      omitEmpty("crf", &D::crf),
                      omitEmpty("bitrate", &D::bitrate),
                      omitEmpty("speed", &D::speed),
                      omitEmpty("encoder", &D::encoder),
                      omitEmpty("engine", &D::engine),
                      omitEmpty("pix", &D::pix),
                      omitEmpty("audio", &D::audio),
                      omitEmpty("audio_bitrate", &D::audio_bitrate),
                      omitEmpty("audio_rate", &D::audio_rate),
                      omitEmpty("channels", &D::channels),
                      omitEmpty("w", &D::w),
                      omitEmpty("h", &D::h),
                      omitEmpty("fps", &D::fps),
                      omitEmpty("alpha", &D::alpha),
                      omitEmpty("hdr", &D::hdr),
                      omitEmpty("view", &D::view),
                      omitEmpty("scene", &D::scene),
                      omitEmpty("sequence", &D::sequence),
                      omitEmpty("loudness", &D::loudness),
                      omitEmpty("peak", &D::peak),
                      omitEmpty("captions", &D::captions),
                      omitEmpty("workers", &D::workers),
                      omitEmpty("cache", &D::cache)};
  }
};

}  // namespace tulvo::deliver
