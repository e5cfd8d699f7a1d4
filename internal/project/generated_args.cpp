/*
 * Turns a script's text parameters into an FFmpeg command line that reads raw data from standard
 * input, stopping at the first bad parameter. Sound is settled and returned first; pictures and
 * films share the checks of size and pixel layout, then part ways. FFmpeg applies options to the
 * file named after them, so the input's options must stand before -i and the output's after it.
 * The output path is not in the list: the caller appends it last.
 */
#include "internal/project/generated_args.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "internal/project/rates.h"

namespace tulvo::project {

namespace {

// Bytes per pixel of the raw picture layouts, and per sample of the raw
// sound layouts.
constexpr std::pair<std::string_view, int64_t> rawPix[] = {
    {"gray", 1}, {"gray16le", 2}, {"rgb24", 3}, {"rgba", 4}, {"rgb48le", 6}, {"rgba64le", 8},
};
constexpr std::pair<std::string_view, int64_t> rawSample[] = {{"s16le", 2}, {"f32le", 4}};

// Doubles as the list of allowed names: a layout reaches FFmpeg's arguments only if its table
// holds it.
template <size_t N>
std::optional<int64_t> sizeIn(const std::pair<std::string_view, int64_t> (&table)[N],
                              std::string_view name) {
  for (const auto& [key, size] : table)
    if (key == name) return size;
  return std::nullopt;
}

errs::Error refuse(std::string message) {
  return errs::Error(errs::Kind::invalid, std::move(message));
}

// The fallback serves only an absent name; a value that is present but empty comes back empty and
// is refused by the later checks.
std::string valueOf(const std::map<std::string, std::string>& params, const std::string& name,
                    std::string_view fallback) {
  auto it = params.find(name);
  return it == params.end() ? std::string(fallback) : it->second;
}

// A whole-number parameter in its range; def when absent.
errs::Result<int64_t> wholeNumber(const std::map<std::string, std::string>& params,
                                  const std::string& name, int64_t def, int64_t lowest,
                                  int64_t highest) {
  // The default goes through the range check too. That is how w and h become required: their
  // default 0 lies below the lowest 1, so leaving them out is refused.
  int64_t v = def;
  if (auto it = params.find(name); it != params.end()) {
    std::string_view text = it->second;
    if (text.starts_with('+')) text.remove_prefix(1);
    // The number must use up the whole text: 2.5 stops at the point and is refused. A number too
    // large for 64 bits sets ec and gets the same message. A leading plus is taken off above
    // because from_chars does not accept one.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
      return refuse(name + " is a whole number");
  }
  if (v < lowest || v > highest)
    return refuse(fmt::format("{} is {} to {}", name, lowest, highest));
  return v;
}

}  // namespace

errs::Result<Generated> GeneratedArgs(const std::map<std::string, std::string>& params) {
  const std::string kind = valueOf(params, "kind", "");
  if (kind == "audio") {
    auto rate = wholeNumber(params, "rate", 48000, 8000, 384000);
    if (!rate) return rate.error();
    auto channels = wholeNumber(params, "channels", 1, 1, 8);
    if (!channels) return channels.error();
    const std::string format = valueOf(params, "format", "f32le");
    auto sample = sizeIn(rawSample, format);
    if (!sample) return refuse("format is f32le or s16le");
    return Generated{
        .args = {"-f", format, "-ar", std::to_string(*rate), "-ac", std::to_string(*channels), "-i",
                 "pipe:0", "-c:a", "pcm_s24le", "-f", "wav"},
        .ext = ".wav",
        .unit = *channels * *sample};
  }
  if (kind != "image" && kind != "frames") return refuse("kind is image, frames or audio");

  auto w = wholeNumber(params, "w", 0, 1, 16384);
  if (!w) return w.error();
  auto h = wholeNumber(params, "h", 0, 1, 16384);
  if (!h) return h.error();
  const std::string pix = valueOf(params, "pix", "rgb24");
  auto pixel = sizeIn(rawPix, pix);
  if (!pixel) return refuse("pix is gray, rgb24, rgba, gray16le, rgb48le or rgba64le");
  // The largest unit is 16384 * 16384 * 8 = 2147483648, one more than a signed 32-bit int holds,
  // hence 64-bit factors. The list stops short of -i because films still have to add their frame
  // rate to the input.
  Generated out{
      .args = {"-f", "rawvideo", "-pixel_format", pix, "-video_size", fmt::format("{}x{}", *w, *h)},
      .unit = *w * *h * *pixel};
  auto add = [&](std::initializer_list<std::string> more) {
    out.args.insert(out.args.end(), more);
  };
  if (kind == "image") {
    // One picture is written under a plain name; -update 1 lets image2 do so without a number
    // pattern.
    add({"-i", "pipe:0", "-frames:v", "1", "-c:v", "png", "-f", "image2", "-update", "1"});
    out.ext = ".png";
    return out;
  }

  double fps = 0;
  const std::string fpsText = valueOf(params, "fps", "");
  auto [end, ec] = std::from_chars(fpsText.data(), fpsText.data() + fpsText.size(), fps);
  // Written as a negated range so that nan, which from_chars can parse, fails both comparisons and
  // is refused.
  if (fpsText.empty() || ec != std::errc() || end != fpsText.data() + fpsText.size() ||
      !(fps >= 1 && fps <= 240))
    return refuse("fps is 1 to 240");
  // The scale filter converts RGB to limited-range BT.709, while setparams and the colour options
  // further down only label the result.
  add({"-framerate", RateArg(fps), "-i", "pipe:0", "-vf",
       "scale=out_color_matrix=bt709:out_range=tv,"
       "setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709",
       "-c:v", "prores_ks", "-vendor", "apl0"});
  // Matches both rgba and rgba64le: layouts with alpha need ProRes 4444, profile 4. The others get
  // HQ, profile 3, which has no alpha.
  if (pix.starts_with("rgba"))
    add({"-profile:v", "4", "-pix_fmt", "yuva444p10le"});
  else
    add({"-profile:v", "3", "-pix_fmt", "yuv422p10le"});
  add({"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-f", "mov"});
  out.ext = ".mov";
  return out;
}

}  // namespace tulvo::project
