/*
 * Turns a preset and the delivery settings into a Plan, the FFmpeg arguments, filter graph and raw
 * pixel format of a render, and writes frames in that format. The entry is planOf, which sends an
 * image sequence to Plan::sequence and the rest to videoPlan; there codecOf, the single settings
 * and hdrOf run in that order, as later steps read what earlier ones set. Pipe joins the two
 * halves: the graph expects it, FrameBytes sizes the buffer by it, and drawFrame, frameOut and
 * WriteFrame fill that buffer.
 */
#include "internal/server/jobs/plan.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

#include "internal/colour/inputs.h"
#include "internal/deliver/args.h"
#include "internal/deliver/audio_args.h"
#include "internal/deliver/encoders.h"
#include "internal/deliver/hdr.h"
#include "internal/project/rates.h"
#include "internal/render/ffmpeg_probes.h"
#include "internal/render/pix_formats.h"
#include "internal/render/pixels.h"
#include "internal/server/jobs/yuv_pack.h"
#include "internal/text/parallel.h"

namespace tulvo::jobs {

namespace {

using deliver::ArgAfter;
using deliver::Args;
using deliver::DropArg;
using deliver::HasArg;
using deliver::SetArg;

// Bounds of the settings that size the work: the frame count, the buffers
// and the compositors a render holds at once.
constexpr int64_t maxCRF = 63;  // the widest rate factor scale of the encoders here
constexpr double maxFPS = 240;
constexpr int64_t maxSide = 8192;
constexpr int64_t maxWorkers = 32;
constexpr double minLoudness = -70, maxLoudness = -5;  // FFmpeg's loudnorm target range
constexpr double minPeak = -9, maxPeak = 0;            // and its true-peak range

errs::Error fault(std::string text) { return errs::Error(errs::Kind::invalid, std::move(text)); }

// The tags a plan starts with. A sequence clears them, and HDR or an srgb or display_p3 view
// replaces them.
const Args& tags709() {
  static const Args tags{"-color_primaries", "bt709", "-color_trc",   "bt709",
                         "-colorspace",      "bt709", "-color_range", "tv"};
  return tags;
}

// FFmpeg's muxer name for an extension. Only mkv differs from its own name, and an unlisted
// extension comes back unchanged.
std::string formatOf(std::string_view ext) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> formats{
      {{"mp4", "mp4"}, {"mov", "mov"}, {"mkv", "matroska"}, {"webm", "webm"}, {"mxf", "mxf"}}};
  for (const auto& [e, f] : formats)
    if (e == ext) return std::string(f);
  return std::string(ext);
}

// The rate's filter appended before the graph's closing label.
errs::Status withFPS(std::string& graph, double fps) {
  if (fps == 0) return {};
  // Written as a negation so that NaN is refused too.
  if (!(fps > 0 && fps <= maxFPS))
    return fault(fmt::format("fps is 0 for the timeline's rate, or above 0 up to {}", maxFPS));
  // The filter has to stand before the label, so "[v]" is cut off and put back:
  // "format=yuv420p[v]" becomes "format=yuv420p,fps=" with the rate and then "[v]".
  if (graph.ends_with("[v]")) graph.resize(graph.size() - 3);
  graph += ",fps=" + project::RateArg(fps) + "[v]";
  return {};
}

// Sets the codec's arguments, pixel format and extension; the codec table.
errs::Status codecOf(Plan& p, const deliver::Deliver& d) {
  Preset& pre = p.preset;
  // An empty alphaPix means the codec has no alpha format here. The plain format is then used even
  // when alpha is asked for, and unless the settings name another one, the AlphaPix check in
  // videoPlan refuses the plan.
  auto pick = [&](Args video, std::string pix, std::string alphaPix, std::string ext) {
    pre.video = std::move(video);
    pre.pix = d.alpha && !alphaPix.empty() ? std::move(alphaPix) : std::move(pix);
    pre.ext = std::move(ext);
  };
  const std::string& c = d.codec;
  if (c == "h264") {
    pick({"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-movflags", "+faststart"},
         "yuv420p", "", "mp4");
  } else if (c == "hevc") {
    pick({"-c:v", "libx265", "-preset", "medium", "-crf", "20", "-tag:v", "hvc1", "-movflags",
          "+faststart"},
         "yuv420p", "", "mp4");
  } else if (c == "av1") {
    pick({"-c:v", "libsvtav1", "-preset", "6", "-crf", "28", "-movflags", "+faststart"},
         "yuv420p10le", "", "mp4");
  } else if (c == "vp9") {
    pick({"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-row-mt", "1"}, "yuv420p", "yuva420p",
         "webm");
  } else if (c == "ffv1") {
    pick({"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-slicecrc", "1"},
         "yuv444p10le", "yuva444p10le", "mkv");
  } else if (c == "prores") {
    static constexpr std::array<std::string_view, 6> profiles{"proxy", "lt",   "standard",
                                                              "hq",    "4444", "4444xq"};
    // The number FFmpeg gets is the profile's place in the table, so the order of the table
    // matters: hq is 3 and 4444 is 4. With no profile named, alpha takes 4444 and anything else
    // hq.
    int number = d.alpha ? 4 : 3;
    if (!d.profile.empty()) {
      auto at = std::find(profiles.begin(), profiles.end(), d.profile);
      if (at == profiles.end())
        return fault("a ProRes profile is proxy, lt, standard, hq, 4444 or 4444xq");
      number = static_cast<int>(at - profiles.begin());
    }
    if (d.alpha && number < 4) return fault("ProRes keeps alpha only in 4444 or 4444xq");
    pick({"-c:v", "prores_ks", "-profile:v", std::to_string(number), "-vendor", "apl0"},
         number >= 4 ? "yuv444p10le" : "yuv422p10le", number >= 4 ? "yuva444p10le" : "", "mov");
  } else if (c == "dnxhr") {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> profiles{
        {{"lb", "dnxhr_lb"},
         {"sq", "dnxhr_sq"},
         {"hq", "dnxhr_hq"},
         {"", "dnxhr_hq"},
         {"hqx", "dnxhr_hqx"},
         {"444", "dnxhr_444"}}};
    auto at = std::find_if(profiles.begin(), profiles.end(),
                           [&](const auto& row) { return row.first == d.profile; });
    if (at == profiles.end()) return fault("a DNxHR profile is lb, sq, hq, hqx or 444");
    const std::string profile(at->second);
    pick({"-c:v", "dnxhd", "-profile:v", profile},
         profile == "dnxhr_hqx"   ? "yuv422p10le"
         : profile == "dnxhr_444" ? "yuv444p10le"
                                  : "yuv422p",
         "", "mxf");
  } else {
    return fault(
        "a codec is h264, hevc, prores, dnxhr, ffv1, av1 or vp9; or use sequence for image "
        "files");
  }
  if (pre.ext == "mov" || pre.ext == "mxf" || pre.ext == "mkv")
    pre.audio = {"-c:a", "pcm_s24le", "-ar", "48000"};
  else if (pre.ext == "webm")
    pre.audio = {"-c:a", "libopus", "-b:a", "256k", "-ar", "48000"};
  else
    pre.audio = {"-c:a", "aac", "-b:a", "320k", "-ar", "48000"};
  return {};
}

// Runs after videoPlan has set the pixel format, Pipe and container, because it overrides them.
// The graph is built at the end, as toYUV reads the final Pipe and the format filter the final
// pix.
errs::Status hdrOf(Plan& p, const deliver::Deliver& d) {
  Preset& pre = p.preset;
  if (d.hdr != "pq" && d.hdr != "hlg") return fault("hdr is pq or hlg");
  // The depth is read from the format's name: yuv422p10le passes and yuv420p doesn't. A shallow
  // format named in the settings is an error, while one that came with the preset or codec is
  // replaced.
  if (pre.pix.find("10") == std::string::npos && pre.pix.find("12") == std::string::npos) {
    if (!d.pix.empty()) return fault("HDR needs 10 bits or more");
    pre.pix = "yuv420p10le";
  }
  if (d.codec.empty()) {
    pre.video = {"-c:v", "libx265", "-preset", "medium",    "-crf",
                 "18",   "-tag:v",  "hvc1",    "-movflags", "+faststart"};
    // The sound of a preset made for another container (the ProRes one's
    // PCM) can't go into MP4: it takes the MP4 default, as a codec would.
    if (pre.ext != "mp4" && d.audio.empty()) {
      auto audio = deliver::AudioArgs(d, {"-c:a", "aac", "-b:a", "320k", "-ar", "48000"});
      if (!audio) return audio.error();
      pre.audio = std::move(*audio);
    }
    pre.ext = "mp4";
    p.format = "mp4";
  }
  const std::string transfer = d.hdr == "pq" ? "smpte2084" : "arib-std-b67";
  p.hdr = d.hdr;
  p.deep = true;
  // With alpha, Pipe stays the rgba64le that videoPlan set, as rgb48le has no fourth channel.
  if (!d.alpha) p.Pipe = "rgb48le";
  p.tags = {"-color_primaries", "bt2020",   "-color_trc",   transfer,
            "-colorspace",      "bt2020nc", "-color_range", "tv"};
  // The encoder gets the colour description in its own parameter string, besides the output tags.
  // The mastering display and light level values go with pq alone.
  if (HasArg(pre.video, "libx265")) {
    std::string params = "colorprim=bt2020:transfer=" + transfer + ":colormatrix=bt2020nc";
    if (d.hdr == "pq")
      params +=
          ":hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
          "L(10000000,1):max-cll=1000,400";
    pre.video.push_back("-x265-params");
    pre.video.push_back(std::move(params));
  }
  p.graph = fmt::format(
      ";[0:v]{},format={},setparams=color_primaries=bt2020:color_trc={}:colorspace=bt2020nc:"
      "range=tv[v]",
      p.toYUV("bt2020nc"), pre.pix, transfer);
  return {};
}

// Bounds of the settings the plan itself does not read: the picture size
// and what the run reads.
errs::Status runBounds(const deliver::Deliver& d) {
  if (d.w > maxSide) return fault(fmt::format("w is at most {}", maxSide));
  if (d.h > maxSide) return fault(fmt::format("h is at most {}", maxSide));
  // Both ranges are tested by negation, so NaN fails them. A loudness or peak left unset passes.
  if (d.loudness && !(*d.loudness >= minLoudness && *d.loudness <= maxLoudness))
    return fault(fmt::format("loudness is a target from {} to {} LUFS", minLoudness, maxLoudness));
  if (d.peak && !(*d.peak >= minPeak && *d.peak <= maxPeak))
    return fault(fmt::format("peak is a ceiling from {} to {} dBTP", minPeak, maxPeak));
  if (d.workers < 0 || d.workers > maxWorkers)
    return fault(fmt::format("workers is from 0 (the machine decides) to {}", maxWorkers));
  return {};
}

// Goes from the broad setting to the narrow: the codec fills the whole preset, then crf, bitrate,
// speed, pix and container change single parts of it. The format, depth, Pipe and graph are
// derived from the result, so a new setting that touches ext or pix belongs before them.
errs::Result<Plan> videoPlan(Plan p, const deliver::Deliver& d) {
  Preset& pre = p.preset;
  if (!d.codec.empty())
    if (auto ok = codecOf(p, d); !ok) return ok.error();
  if (d.crf) {
    if (*d.crf < 0 || *d.crf > maxCRF)
      return fault(fmt::format("crf is a whole number from 0 to {}", maxCRF));
    SetArg(pre.video, "-crf", std::to_string(*d.crf));
  }
  if (!d.bitrate.empty()) {
    if (!deliver::BitrateText(d.bitrate))
      return fault("bitrate is a number of bits a second, such as 20M or 8000k");
    // A bitrate and a rate factor are two ways to steer the same encoder. When both are there the
    // bitrate wins, also over a crf from the codec table.
    DropArg(pre.video, "-crf");
    SetArg(pre.video, "-b:v", d.bitrate);
  }
  if (!d.speed.empty()) {
    static const RE2 word("[a-z0-9]+");
    if (!RE2::FullMatch(d.speed, word))
      return fault("speed is an encoder preset word of small letters and digits, such as medium");
    SetArg(pre.video, "-preset", d.speed);
  }
  if (!d.pix.empty()) {
    // No value means the list couldn't be had, which is told apart from a format that isn't on it.
    std::optional<bool> listed = render::FFmpegListsPix(d.pix);
    if (!listed) return fault("pix can't be checked: FFmpeg did not list its pixel formats");
    if (!*listed) return fault("pix is a pixel format that ffmpeg -pix_fmts lists");
    pre.pix = d.pix;
  }
  if (!d.container.empty()) {
    static constexpr std::array<std::string_view, 5> containers{"mp4", "mov", "mkv", "webm", "mxf"};
    if (std::find(containers.begin(), containers.end(), d.container) == containers.end())
      return fault("a container is mp4, mov, mkv, webm or mxf");
    pre.ext = d.container;
  }
  // This option belongs to the MP4 and MOV muxer, and would be left over from the codec table
  // after a change of container.
  if (pre.ext != "mp4" && pre.ext != "mov") DropArg(pre.video, "-movflags");
  auto audio = deliver::AudioArgs(d, pre.audio);
  if (!audio) return audio.error();
  pre.audio = std::move(*audio);
  if (!d.engine.empty() && d.engine != "gpu" && d.engine != "cpu")
    return fault("engine is gpu or cpu");
  if (!d.encoder.empty() && d.encoder != "software")
    return fault("encoder is software, or left out for the machine's own when it has one");
  // The machine's own encoder is considered only when no crf, speed, HDR or alpha is asked for and
  // software isn't demanded. It can change the pixel format, so this comes before the alpha check
  // and the choice of Pipe.
  if (d.encoder.empty() && !d.crf && d.speed.empty() && d.hdr.empty() && !d.alpha) {
    if (deliver::HardwareChoice hw = deliver::Hardware(pre.video, pre.pix, d.bitrate); hw.ok) {
      pre.video = std::move(hw.args);
      pre.pix = std::move(hw.pix);
      p.encoder = std::move(hw.encoder);
    }
  }
  p.format = formatOf(pre.ext);
  if (d.alpha && !deliver::AlphaPix(pre.pix))
    return fault(fmt::format(
        "{} can't keep alpha: use ProRes 4444, FFV1, VP9, or an image sequence", pre.pix));
  p.alpha = d.alpha;
  p.deep = deliver::DeepPix(pre.pix);
  p.Pipe = p.alpha ? "rgba64le" : p.deep ? "rgb48le" : "rgb24";
  if (!d.hdr.empty()) {
    if (auto ok = hdrOf(p, d); !ok) return ok.error();
  } else if (deliver::AlphaPix(pre.pix) &&
             (pre.pix.starts_with("rgb") || pre.pix.starts_with("gbr"))) {
    p.graph = fmt::format(";[0:v]format={}[v]", pre.pix);
  } else {
    p.graph = fmt::format(
        ";[0:v]{},format={},setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:"
        "range=tv[v]",
        p.toYUV("bt709"), pre.pix);
  }
  // These views change the primaries and the transfer but keep the bt709 matrix. The output tags
  // and the graph's setparams are changed together so that they agree. A graph without setparams,
  // as for RGB with alpha, has nothing to replace.
  if (d.hdr.empty() && (d.view == "srgb" || d.view == "display_p3")) {
    const std::string primaries = d.view == "srgb" ? "bt709" : "smpte432";
    p.tags = {"-color_primaries", primaries, "-color_trc",   "iec61966-2-1",
              "-colorspace",      "bt709",   "-color_range", "tv"};
    constexpr std::string_view was = "color_primaries=bt709:color_trc=bt709";
    if (auto at = p.graph.find(was); at != std::string::npos)
      p.graph.replace(at, was.size(), "color_primaries=" + primaries + ":color_trc=iec61966-2-1");
  }
  if (p.encoder.empty()) p.encoder = ArgAfter(pre.video, "-c:v");
  if (auto ok = withFPS(p.graph, d.fps); !ok) return ok.error();
  return p;
}

// 16-bit full scale of a float, rounded and held to 0..65535 (NaN gives 0).
uint16_t word16(float v) {
  // An input of 0.5 gives 32767.5 + 0.5 = 32768. Both ends are handled before the cast, which is
  // undefined for a value out of range.
  const float x = v * 65535.0f + 0.5f;
  if (!(x >= 0)) return 0;
  if (x >= 65535.0f) return 65535;
  return static_cast<uint16_t>(x);
}

// Low byte first on any machine: 0x1234 is stored as 0x34, 0x12.
void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v & 0xff);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void putFloat(uint8_t* at, float v) {
  static_assert(std::endian::native == std::endian::little, "the planes are little-endian floats");
  std::memcpy(at, &v, sizeof v);
}

// Display-referred to linear light through the table, between its entries.
float toLinear(const std::array<float, 4097>& table, float v) {
  const float x = std::clamp(v, 0.0f, 1.0f) * 4096.0f;
  // There are 4096 steps between 4097 entries, so an input of 1 lands on the last entry and has to
  // return before i + 1 passes the end. An input of 0.25 gives x = 1024 and takes entry 1024
  // unmixed.
  const int i = static_cast<int>(x);
  if (i >= 4096) return table[4096];
  const float f = x - static_cast<float>(i);
  return table[i] * (1 - f) + table[i + 1] * f;
}

}  // namespace

// Sets up numbered image files. The preset's pix is what the file stores and Pipe is what FFmpeg
// is fed, and the two can differ: DPX is fed rgb48le and stores gbrp10le. A kind with no alpha
// format has a noAlpha message, so it is refused before its empty format could be used.
errs::Status Plan::sequence(const deliver::Deliver& d) {
  seq = d.sequence;
  alpha = d.alpha;
  tags.clear();
  if (!d.hdr.empty()) return fault("an HDR delivery is a video file; sequences here are Rec.709");
  struct Kind {
    std::string_view name, ext;
    Args video;
    std::string_view pix, pipe, alphaPix, alphaPipe, noAlpha;
  };
  static const std::array<Kind, 5> kinds{{
      {"png", "png", {"-c:v", "png"}, "rgb48be", "rgb48le", "rgba64be", "rgba64le", ""},
      {"tiff",
       "tif",
       {"-c:v", "tiff", "-compression_algo", "deflate"},
       "rgb48le",
       "rgb48le",
       "rgba64le",
       "rgba64le",
       ""},
      {"exr",
       "exr",
       {"-c:v", "exr", "-compression", "3"},
       "gbrpf32le",
       "gbrpf32le",
       "gbrapf32le",
       "gbrapf32le",
       ""},
      {"dpx",
       "dpx",
       {"-c:v", "dpx"},
       "gbrp10le",
       "rgb48le",
       "",
       "",
       "DPX here has no alpha: use EXR, PNG or TIFF"},
      {"jpg",
       "jpg",
       {"-c:v", "mjpeg", "-q:v", "2"},
       "yuvj444p",
       "rgb24",
       "",
       "",
       "JPEG has no alpha: use EXR, PNG or TIFF"},
  }};
  auto kind =
      std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return k.name == d.sequence; });
  if (kind == kinds.end()) return fault("a sequence is png, tiff, exr, dpx or jpg");
  if (d.alpha && !kind->noAlpha.empty()) return fault(std::string(kind->noAlpha));
  preset.ext = kind->ext;
  preset.video = kind->video;
  preset.pix = d.alpha ? kind->alphaPix : kind->pix;
  Pipe = d.alpha ? kind->alphaPipe : kind->pipe;
  linear = kind->name == "exr";
  deep = Pipe != "rgb24";
  format = "image2";
  // WriteFrame leaves EXR colour multiplied by its alpha, so the frames are marked that way where
  // HasAlphaModes allows it.
  if (linear && alpha && render::HasAlphaModes())
    graph = fmt::format(";[0:v]setparams=alpha_mode=premultiplied,format={}[v]", preset.pix);
  else
    graph = fmt::format(";[0:v]format={}[v]", preset.pix);
  return withFPS(graph, d.fps);
}

// Names the format in which a frame can be taken ready packed. An empty answer leaves it to the
// float canvas: HLG needs the conversion in WriteFrame, and EXR its linear float planes.
std::string Plan::gpuPack() const {
  if (hdr == "hlg" || linear) return "";
  if (Pipe == "rgb24" || Pipe == "rgb48le" || Pipe == "rgba64le") return Pipe;
  // The helper's rgb24 is packed into YUV on the way out (frameOut).
  if (Pipe == "yuv420p") return "rgb24";
  return "";
}

// Moves the conversion to YUV out of FFmpeg's graph, so that frames are piped as yuv420p. The
// scaler text searched for must match what videoPlan built with toYUV, letter for letter. A plan
// with another pipe, pixel format or graph, or one for a sequence, comes back as an unchanged
// copy.
Plan Plan::packedYUV() const {
  const std::string scaler = toYUV("bt709") + ",format=yuv420p,";
  const auto at = graph.find(scaler);
  if (Pipe != "rgb24" || !seq.empty() || preset.pix != "yuv420p" || at == std::string::npos)
    return *this;
  Plan p = *this;
  p.Pipe = "yuv420p";
  p.graph.replace(at, scaler.size(), "format=yuv420p,");
  return p;
}

std::string Plan::toYUV(std::string_view matrix) const {
  std::string text;
  // 16-bit full scale is brought to 65280, the scaler's white of 255 << 8.
  if (Pipe == "rgb48le" || Pipe == "rgba64le")
    text = "lutrgb=r=val*65280/65535:g=val*65280/65535:b=val*65280/65535,";
  return text + "scale=out_color_matrix=" + std::string(matrix) + ":in_range=pc:out_range=tv";
}

// The last line serves rgb24. In yuv420p a pixel has no whole number of bytes, so FrameBytes and
// WriteFrame handle that pipe before they ask here.
size_t Plan::PixelBytes() const {
  if (Pipe == "rgb48le") return 6;
  if (Pipe == "rgba64le") return 8;
  if (Pipe == "gbrpf32le") return 12;
  if (Pipe == "gbrapf32le") return 16;
  return 3;
}

size_t Plan::FrameBytes(int w, int h) const {
  if (Pipe == "yuv420p") return YUV420Bytes(w, h);
  // A negative side counts as 0. A 1920x1080 frame in rgb48le takes 1920 * 1080 * 6 = 12441600
  // bytes, and the sides are widened first so that the product isn't computed in int.
  return size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * PixelBytes();
}

// A null result means there is no direct packing for this pipe. Since gpuPack answers "rgb24" for
// yuv420p as well, Pipe is tested again to tell the two apart.
picture::Comp::StraightPack Plan::straightPack() const {
  if (gpuPack() != "rgb24") return nullptr;
  if (Pipe == "yuv420p") return OpaqueYUV420;
  return render::OpaqueRGB24;
}

void Plan::straightInto(picture::Comp& comp) const {
  comp.Straight = straightPack();
  comp.IntoYUV420 = comp.Straight && Pipe == "yuv420p";
}

// Lends the output buffer to the compositor for one frame. If IntoF equals f afterwards the bytes
// are in place, else frameOut packs the canvas. The loan ends before the error check, so a failed
// frame doesn't leave comp pointing at a buffer its owner may free.
errs::Status Plan::drawFrame(picture::Comp& comp, std::stop_token stop, int64_t f,
                             std::span<uint8_t> out) const {
  comp.Into = out;
  auto canvas = comp.Frame(std::move(stop), f);
  comp.Into = {};
  if (!canvas) return canvas.error();
  if (comp.IntoF != f) frameOut(comp, f, *canvas, out);
  return {};
}

void Plan::frameOut(const picture::Comp& comp, int64_t f, std::span<const float> canvas,
                    std::span<uint8_t> out) const {
  const size_t pixels = static_cast<size_t>(comp.O.W) * static_cast<size_t>(comp.O.H);
  // Packed bytes count only when PackedF names this very frame, since they could be left from an
  // earlier one. For yuv420p they are still RGB, three bytes a pixel, and are converted; otherwise
  // they must have exactly the output's size to be copied. Failing both, the canvas is packed.
  if (comp.PackedF == f && Pipe == "yuv420p" && comp.Packed.size() == pixels * 3) {
    RGB24ToYUV420(comp.Packed, comp.O.W, comp.O.H, out);
    return;
  }
  if (comp.PackedF == f && comp.Packed.size() == out.size()) {
    std::copy(comp.Packed.begin(), comp.Packed.end(), out.begin());
    return;
  }
  const float* alphaPlane =
      comp.O.Alpha && comp.Alpha.size() >= pixels ? comp.Alpha.data() : nullptr;
  WriteFrame(canvas, alphaPlane, comp.O.W, comp.O.H, out);
}

void Plan::WriteFrame(std::span<const float> canvas, const float* alphaPlane, int w, int h,
                      std::span<uint8_t> out) const {
  if (Pipe == "yuv420p") {
    CanvasToYUV420(canvas, w, h, out);
    return;
  }
  const size_t n = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
  const size_t bytes = PixelBytes();
  // The loops below index the spans through raw pointers, so the sizes are checked once here.
  if (canvas.size() < n * 3 || out.size() < n * bytes)
    throw std::length_error(
        fmt::format("a {}x{} frame needs {} canvas values and {} bytes", w, h, n * 3, n * bytes));
  if (bytes == 3) {
    render::RGB24(canvas.first(n * 3), out.first(n * 3));
    return;
  }
  const bool hlg = hdr == "hlg";
  const float* c = canvas.data();
  uint8_t* o = out.data();
  auto alphaAt = [&](size_t i) { return alphaPlane ? alphaPlane[i] : 1.0f; };
  std::function<void(size_t, size_t)> pixels;
  if (Pipe == "rgb48le") {
    pixels = [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) {
        deliver::RGB v{c[i * 3], c[i * 3 + 1], c[i * 3 + 2]};
        if (hlg) v = deliver::PQToHLG(v[0], v[1], v[2]);
        for (int k = 0; k < 3; ++k) put16(o + i * 6 + k * 2, word16(v[k]));
      }
    };
  } else if (Pipe == "rgba64le") {
    pixels = [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) {
        const float a = alphaAt(i);
        // The canvas holds colour multiplied by alpha, while rgba64le stores it straight: 0.25 at
        // alpha 0.5 is written as 0.5. At alpha 0 the factor is 0, which gives black and avoids
        // the division.
        const float un = a > 0 ? 1 / a : 0;
        deliver::RGB v{c[i * 3] * un, c[i * 3 + 1] * un, c[i * 3 + 2] * un};
        if (hlg) v = deliver::PQToHLG(v[0], v[1], v[2]);
        for (int k = 0; k < 3; ++k) put16(o + i * 8 + k * 2, word16(v[k]));
        put16(o + i * 8 + 6, word16(a));
      }
    };
  } else {
    // Planes G, B, R and, with alpha, A.
    const bool planeA = Pipe == "gbrapf32le";
    const bool sceneOut = !scene.empty();
    const auto& table = deliver::linearTable();
    static constexpr std::array<int, 3> planeOf{2, 0, 1};  // R, G, B go to planes 3, 1, 2
    pixels = [&, planeA, sceneOut](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) {
        const float a = alphaAt(i);
        // The table's curve holds for straight colour, so alpha is divided out, the value made
        // linear and alpha multiplied in again. With a scene set the table is skipped. At alpha 0
        // the factor doesn't matter, as the last product is 0.
        const float un = a > 0 && a < 1 ? 1 / a : 1;
        for (int k = 0; k < 3; ++k) {
          float v = c[i * 3 + k] * un;
          v = sceneOut ? v * a : toLinear(table, v) * a;
          // Each plane is n floats long and follows the one before it, so the red of pixel i
          // starts at byte (2 * n + i) * 4 and its green at i * 4.
          putFloat(o + (planeOf[k] * n + i) * 4, v);
        }
        if (planeA) putFloat(o + (3 * n + i) * 4, a);
      }
    };
  }
  // Runs of 256 pixels spread over the worker tasks.
  constexpr size_t run = 256;
  // A frame of 1000 pixels gives 3 + 1 = 4 runs, the last cut to 1000 by the min below. At 512
  // pixels the third run is empty, which does no harm, and the extra one is what covers a
  // remainder.
  const int runs = static_cast<int>(n / run + 1);
  text::Parallel(runs, [&](int lo, int hi) {
    pixels(static_cast<size_t>(lo) * run, std::min(n, static_cast<size_t>(hi) * run));
  });
}

errs::Result<Plan> planOf(const Preset& preset, const deliver::Deliver* settings) {
  // Null settings are read as default ones, so the preset's own values go through the same checks.
  static const deliver::Deliver none;
  const deliver::Deliver& d = settings ? *settings : none;
  Plan p;
  p.preset = preset;
  p.tags = tags709();
  if (!d.captions.empty() && d.captions != "srt" && d.captions != "vtt")
    return fault(fmt::format("captions is srt or vtt, not {}", d.captions));
  if (!d.view.empty() && d.view != "rec709" && d.view != "srgb" && d.view != "display_p3")
    return fault("view is rec709, srgb or display_p3");
  const auto& scenes = colour::Scenes();
  if (!d.scene.empty() &&
      (d.sequence != "exr" || std::find(scenes.begin(), scenes.end(), d.scene) == scenes.end()))
    return fault("scene is acescg or aces2065, for an EXR sequence");
  errs::Result<Plan> made = p;
  if (!d.sequence.empty()) {
    if (auto ok = made->sequence(d); !ok) return ok.error();
  } else {
    made = videoPlan(std::move(p), d);
    if (!made) return made;
  }
  // Checked last, so a fault in the codec or format is reported before one in the size or the
  // run's settings.
  if (auto ok = runBounds(d); !ok) return ok.error();
  return made;
}

}  // namespace tulvo::jobs
