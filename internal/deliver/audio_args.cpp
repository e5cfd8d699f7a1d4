/*
 * Builds the audio part of an FFmpeg command line: takes a codec's stock list or the caller's
 * base, then lays bitrate, rate and channel count over that copy with SetArg. An unknown codec or
 * malformed bitrate returns an error in place of a list.
 */
#include "internal/deliver/audio_args.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <utility>

#include "internal/deliver/args.h"

namespace tulvo::deliver {

bool BitrateText(std::string_view text) {
  static const RE2 form(R"(\d+(\.\d+)?[kKMG]?)");
  // FullMatch ties the pattern to the whole text, so "192k -f null" fails although it starts well.
  return RE2::FullMatch(text, form);
}

errs::Result<std::vector<std::string>> AudioArgs(const Deliver& d,
                                                 const std::vector<std::string>& base) {
  struct Codec {
    std::string_view word;
    std::vector<std::string> args;
  };
  static const std::array<Codec, 6> codecs{{
      {"aac", {"-c:a", "aac", "-b:a", "320k", "-ar", "48000"}},
      {"mp3", {"-c:a", "libmp3lame", "-b:a", "320k", "-ar", "48000"}},
      {"opus", {"-c:a", "libopus", "-b:a", "256k", "-ar", "48000"}},
      {"flac", {"-c:a", "flac", "-ar", "48000"}},
      {"pcm16", {"-c:a", "pcm_s16le", "-ar", "48000"}},
      {"pcm24", {"-c:a", "pcm_s24le", "-ar", "48000"}},
  }};
  // Checked first, so the other audio settings, even a malformed bitrate, have no effect.
  if (d.audio == "none") return std::vector<std::string>{};
  std::vector<std::string> args;
  if (d.audio.empty()) {
    args = base;
  } else {
    auto codec = std::find_if(codecs.begin(), codecs.end(),
                              [&](const Codec& c) { return c.word == d.audio; });
    if (codec == codecs.end())
      return errs::Error(errs::Kind::invalid,
                         "audio is aac, pcm16, pcm24, flac, mp3, opus or none");
    args = codec->args;
  }
  if (!d.audio_bitrate.empty()) {
    if (!BitrateText(d.audio_bitrate))
      return errs::Error(errs::Kind::invalid,
                         "audio_bitrate is a number of bits a second, such as 192k or 256000");
    // Replaces the list's own bitrate in place or appends one: flac has no -b:a, so 192k lands at
    // its end.
    SetArg(args, "-b:a", d.audio_bitrate);
  }
  if (d.audio_rate > 0) SetArg(args, "-ar", std::to_string(d.audio_rate));
  if (d.channels > 0) SetArg(args, "-ac", std::to_string(d.channels));
  return args;
}

}  // namespace tulvo::deliver
