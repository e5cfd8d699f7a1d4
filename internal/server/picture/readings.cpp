#include "internal/server/picture/readings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "internal/engine/eval/filters.h"
#include "internal/engine/eval/keys.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/project/ff_stream.h"
#include "internal/project/rates.h"
#include "internal/project/to_sdr.h"
#include "internal/render/ffmpeg_probes.h"
#include "internal/server/host/opcall.h"
#include "internal/server/picture/plain_yuv.h"

namespace tulvo::picture {

namespace {

// Codecs whose files hold RGB pictures.
constexpr std::array<std::string_view, 9> rgbCodecs = {"png",   "exr",   "tiff", "dpx", "bmp",
                                                       "targa", "qtrle", "r210", "sgi"};

// Input spaces whose pictures FFmpeg hands over as linear floats.
constexpr std::array<std::string_view, 5> linearSpaces = {"acescg", "aces2065", "linear_rec709",
                                                          "linear_rec2020", "linear_p3d65"};

template <size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

const int cpusAtStart = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

std::string ffMatrix(std::string_view m) {
  if (m == "601") return "bt601";
  if (m == "2020") return "bt2020";
  return "bt709";
}

std::string zscaleMatrix(std::string_view ff) {
  if (ff == "bt601") return "470bg";
  if (ff == "bt2020") return "2020_ncl";
  return "709";
}

int even(double side) { return std::max(2, 2 * static_cast<int>(std::round(side / 2))); }

std::pair<double, double> fit(double W, double H, double aspect) {
  double fw = W, fh = H;
  if (aspect > 0) {
    if (W / H < aspect)
      fh = W / aspect;
    else
      fw = aspect * H;
  }
  return {fw, fh};
}

double srcAt(const engine::Clip& c, int64_t t) { return engine::SrcFrame(c, double(t - c.at)); }

}  // namespace

int64_t Unit::operator()(int64_t t) const {
  return static_cast<int64_t>(std::llround((srcAt(clip, t) - base) * scale));
}

int64_t PieceFrames(double speed, int64_t w, int64_t h) {
  const double frameBytes = 4.0 * double(std::max<int64_t>(w, 1)) * double(std::max<int64_t>(h, 1));
  const double held = std::clamp(std::floor(kPieceBytes / frameBytes), 8.0, 1000.0);
  const auto most = std::max<int64_t>(1, static_cast<int64_t>(std::floor(held / speed)));
  // A piece that spans a whole number of source frames starts on a frame
  // that the reading as one would show there too.
  for (int64_t k = most; k >= 1; --k) {
    const double spanned = double(k) * speed;
    if (std::abs(spanned - std::round(spanned)) < 1e-6) return k;
  }
  return most;
}

std::pair<int, int> decodeSize(const DecodeFor& d, const engine::Clip& c, const engine::Source& s,
                               bool original) {
  const double W = d.O.W, H = d.O.H;
  const double aspect = s.w >= 1 && s.h >= 1 ? double(s.w) / double(s.h) : 16.0 / 9.0;
  const auto [fw, fh] = fit(W, H, aspect);
  double L = engine::LayerOf(c).scale;
  if (auto keys = c.anim.find("scale"); keys != c.anim.end())
    for (const engine::Key& k : keys->second) L = std::max(L, k.v);
  if (engine::EffectOf(c, "fill_blur")) L = std::max({L, W / fw, H / fh});
  if (!(L > 0)) L = 1;
  L = std::min(L, 4.0);
  double limit = s.proxy >= 1 ? double(s.proxy) : 1280;
  if (original) limit = double(std::max<int64_t>({s.w, s.h, 2}));
  if (s.still) limit = 2560;
  const double k = std::min(1.0, limit / std::max(fw * L, fh * L));
  return {even(fw * L * k), even(fh * L * k)};
}

errs::Result<Reading> readingOf(std::stop_token stop, const DecodeFor& d, const Layer& l,
                                int64_t f) {
  const engine::Clip& c = *l.C;
  const engine::Source& s = *l.Src;
  const double fps = d.O.FPS > 0 ? d.O.FPS : 25;
  const std::string R = project::RateArg(fps);

  const engine::Media* entry = &s.media.front();
  if (!c.media.empty())
    if (const engine::Media* m = engine::media(s, c.media)) entry = m;
  std::string file = d.file(entry->url);
  bool original = false;
  std::string transfer, matrix = "709";
  if (s.still && !(d.O.Full && !s.original.empty())) matrix = "601";
  if (d.O.Full && !s.original.empty() && (c.media.empty() || c.media == "plate")) {
    std::error_code ec;
    if (std::string o = d.file(s.original); !o.empty() && std::filesystem::exists(o, ec)) {
      file = o;
      original = true;
      transfer = s.transfer;
      matrix = s.matrix;
    } else if (d.O.FromProxy) {
      d.O.FromProxy(s.name.empty() ? s.id : s.name);
    }
  }
  if (file.empty())
    return errs::Error(
        errs::Kind::refused,
        fmt::format("picture: the media of clip {} lies outside the project folder", c.id));
  std::string ffm = ffMatrix(matrix);

  Reading rd;
  std::tie(rd.w, rd.h) = decodeSize(d, c, s, original);

  // The input: where it seeks from (t), how early (a) and for how long (n,
  // 0 for to the end), all in seconds.
  std::vector<std::string> input;
  std::string leadPart;
  auto seek = [&](double t, double a, double n) {
    if (s.gap > 0 && entry != &s.media.front()) {
      // The frames are counted from the seek and the lead is cut off exactly.
      const double lead = std::min(std::max(t, 0.0), 1 / fps + s.gap);
      leadPart = fmt::format("fps={}:start_time=0,trim=start={},setpts=PTS-STARTPTS,", R,
                             server::Secs(lead));
      a = lead;
      if (n > 0) n += lead;
    } else if (a > 0 && n == 0 && t > 0) {
      // Seeking to t itself finds a key frame lying at t, which a seek a
      // little earlier passes over, decoding a whole key-frame interval to
      // throw away; the frames from t - a on are kept by the trim instead.
      leadPart = fmt::format("trim=start=-{},", server::Secs(a));
      input = {"-noaccurate_seek", "-ss", server::Secs(t), "-i", project::FileArg(file)};
      return;
    }
    input = {"-ss", server::Secs(t - a)};
    if (n > 0) input.insert(input.end(), {"-t", server::Secs(n)});
    input.insert(input.end(), {"-i", project::FileArg(file)});
  };
  const double quarter = 0.25 / fps;
  const double r = engine::Rate(c);
  const bool forward = engine::Ramped(c) ? !engine::RampBack(c) : r > 0;
  std::string timing;
  bool smooth = false;
  if (engine::RampBack(c) && !s.still) {
    // Rendered once into a file, then read by source frame.
    double lo = srcAt(c, c.at), hi = lo;
    for (int64_t g = 1; g < c.len; ++g) {
      const double v = engine::SrcFrame(c, double(g));
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    rd.first = static_cast<int64_t>(std::floor(lo));
    seek(double(rd.first) / fps, quarter, (hi - lo + 3) / fps);
    timing = fmt::format("setpts=PTS-STARTPTS,fps={},", R);
    rd.unit = Unit{c, 0, 1};
    rd.ramp = true;
  } else if (engine::EffectOf(c, "smooth_slow") && !s.still && !c.freeze && forward) {
    if (!d.stretch)
      return errs::Error(fmt::format(
          "picture: clip {} has smooth slow motion, whose in-between frames are not made here",
          c.id));
    const double s0 = std::floor(srcAt(c, c.at));
    const double e = std::ceil(srcAt(c, c.at + c.len - 1));
    smooth = true;
    auto made = d.stretch(stop, s.id, file, s0 / fps, (e - s0 + 2) / fps, fps);
    if (!made) return made.error();
    input = {"-i", project::FileArg(*made)};
    timing = fmt::format("setpts=PTS-STARTPTS,fps={},", project::RateArg(4 * fps));
    rd.unit = Unit{c, s0, 4};
  } else if (s.still) {
    rd.single = true;
    input = {"-i", project::FileArg(file)};
  } else if (c.freeze) {
    rd.single = true;
    seek(double(c.in) / fps, 0, 0);
  } else if (forward && (engine::Ramped(c) || engine::EffectOf(c, "steps"))) {
    const double s0 = std::floor(srcAt(c, f));
    seek(s0 / fps, quarter, 0);
    timing = fmt::format("setpts=PTS-STARTPTS,fps={},", R);
    rd.unit = Unit{c, s0, 1};
  } else if (forward) {
    // A seek past the source's end finds no frame: within its last second
    // the reading starts a second before it, at the clip's start at the
    // latest, and reads on to f, so that past the end the last picture holds.
    int64_t from = f;
    if (s.frames > 0)
      while (from > l.A && srcAt(c, from) > double(s.frames) - fps) --from;
    seek(srcAt(c, from) / fps, quarter, 0);
    timing = fmt::format("setpts=(PTS-STARTPTS)/{},fps={},", r, R);
    rd.next = from;
    rd.onward = true;
    if (const std::optional<Turns>& only = d.O.Only; only && s.frames > 0) {
      // Within a second of the source's end every frame is handed over, so
      // that past the end its last picture holds as when reading them all.
      int64_t all = from;
      while (all < l.B && srcAt(c, all) < double(s.frames) - fps) ++all;
      if (all > from) {
        // The frames of other turns are decoded but neither scaled nor
        // piped; those kept are stamped again one after another, so none
        // is repeated to fill the gaps.
        const int64_t len = std::max<int64_t>(only->Len, 1);
        const int64_t period = len * std::max<int64_t>(only->Every, 1);
        const int64_t off = only->Phase(from);
        timing +=
            fmt::format("select='lt(mod(n+{}\\,{})\\,{})+gte(n\\,{})',setpts=N/FRAME_RATE/TB,", off,
                        period, len, all - from);
        rd.only = only;
        rd.allFrom = all;
        rd.next = rd.NextFrom(from);
      }
    }
  } else {
    // FFmpeg's reverse holds its whole input until the last frame: the
    // stretch is read in pieces, each from where its first frame lies down
    // to what its last needs, and FFmpeg started again for the next.
    const double start = std::max(0.0, srcAt(c, l.B - 1) + 2 * std::floor(r) - 2);
    const double top = srcAt(c, f);
    const int64_t piece =
        PieceFrames(-r, std::max<int64_t>(s.w, rd.w), std::max<int64_t>(s.h, rd.h));
    // A whole number of frames after the start: FFmpeg's frame rate filter
    // then lays its frames on the grid the reading as one would.
    const double from =
        start + std::max(0.0, std::floor(top + double(piece) * r + 2 * std::floor(r) - 2 - start));
    seek(from / fps, quarter, (top - from + 1) / fps);
    timing = fmt::format("fps={},reverse,setpts=(PTS-STARTPTS)/{},fps={},", R, -r, R);
    rd.next = f;
    if (f + piece < l.B) rd.pieceEnd = f + piece;
  }
  std::string chain = leadPart + timing;

  std::string pixFmt = d.O.Deep || d.aces ? "rgba64le" : "rgba";
  bool mapped = false;  // the chain maps the source's transfer
  if (d.aces) {
    std::string space;
    if (transfer == "pq") space = "rec2100_pq";
    if (transfer == "hlg") space = "rec2100_hlg";
    if (!s.colour.empty() && (original || s.colour != space))
      rd.space = s.colour;
    else
      rd.space = original && !space.empty() ? space : "rec709";
    if (among(linearSpaces, rd.space)) pixFmt = "gbrapf32le";
  } else if (!d.O.HDR.empty()) {
    // Every proxy is SDR: only an original keeps its transfer.
    rd.toPQ = transfer == "pq" ? ToPQ::none : transfer == "hlg" ? ToPQ::fromHLG : ToPQ::fromSDR;
  } else if (std::string sdr = project::ToSDR(transfer, d.O.Dir + "/luts"); !sdr.empty()) {
    if (d.O.Deep)
      if (size_t at = sdr.find("format=yuv420p,"); at != std::string::npos)
        sdr.replace(at, 15, "format=yuv420p10le,");
    chain += sdr;
    ffm = "bt709";
    mapped = true;
  }
  rd.deep = pixFmt == "rgba64le";
  rd.floats = pixFmt == "gbrapf32le";

  if (!c.filter.empty()) {
    if (errs::Status ok = engine::CheckPlugin(c.filter); ok)
      chain += c.filter.str() + ",";
    else
      fmt::print(stderr, "render: the filter on clip {} is left out: {}\n", c.id,
                 ok.error().message());
  }
  const bool stacked = s.stacked && !original;
  const bool yuvFile = !s.still && !(original && among(rgbCodecs, s.codec));
  // Neither converted nor scaled on the way: the delivery takes the
  // source's planes as they are.
  rd.planes = d.yuv420 && pixFmt == "rgba" && d.O.HDR.empty() && !mapped && ffm == "bt709" &&
              c.filter.empty() && !stacked && yuvFile && !rd.single && !rd.ramp && !rd.unit &&
              rd.w == d.O.W && rd.h == d.O.H && PlainYUV420(stop, file, rd.w, rd.h);
  std::optional<YUVRead> yuv;
  if (!rd.planes && d.yuv && yuvFile && !stacked && !smooth && !rd.ramp && !mapped &&
      (transfer.empty() || transfer == "sdr"))
    yuv = d.yuv(stop, c, file, matrix, rd.w, rd.h);
  if (rd.planes) {
    pixFmt = "yuv420p";
    chain += "format=yuv420p";
  } else if (yuv) {
    // The file's own frames, neither scaled nor converted.
    pixFmt = yuv->pix;
    rd.yuv = yuv->form;
    rd.w = int(yuv->form.W);
    rd.h = int(yuv->form.H);
    rd.deep = rd.floats = false;
    if (chain.ends_with(',')) chain.pop_back();
    if (chain.empty()) chain = "null";
  } else if (stacked) {
    chain += fmt::format(
        "split[c][m];[c]crop=iw:ih/"
        "2:0:0,scale={0}:{1}:flags=bicubic:in_color_matrix={2}:out_range=pc,"
        "format=rgba[c2];[m]crop=iw:ih/2:0:ih/2,scale={0}:{1}:flags=bicubic:in_color_matrix={2}:"
        "out_range=pc,format=gray[m2];[c2][m2]alphamerge,format={3}",
        rd.w, rd.h, ffm, pixFmt);
  } else if (pixFmt == "rgba64le" && yuvFile && render::HasZscale()) {
    const std::string zm = zscaleMatrix(ffm);
    chain += fmt::format(
        "scale={}:{}:flags=bicubic,zscale=min={}:tin=709:pin=709:m={}:t=709:p=709:r=full,"
        "format=gbrp16le,format={}",
        rd.w, rd.h, zm, zm, pixFmt);
  } else {
    chain += fmt::format("scale={}:{}:flags=bicubic:in_color_matrix={}:out_range=pc,format={}",
                         rd.w, rd.h, ffm, pixFmt);
  }

  const double px =
      24.0 * double(std::max<int64_t>(s.w, rd.w)) * double(std::max<int64_t>(s.h, rd.h));
  const int share = std::max(1, cpusAtStart / std::max(1, d.together));
  const int threads = std::max(2, std::min<int>(share, int(std::floor(2e9 / std::max(px, 1.0)))));
  rd.args = {"-v", "error", "-nostdin"};
  if (yuv) rd.args.insert(rd.args.end(), yuv->hw.begin(), yuv->hw.end());
  for (std::string& a : input) {
    if (a == "-i") rd.args.insert(rd.args.end(), {"-threads", std::to_string(threads)});
    rd.args.push_back(std::move(a));
  }
  rd.args.insert(rd.args.end(), {"-map", "0:v:0", "-vf", chain});
  if (rd.single) rd.args.insert(rd.args.end(), {"-frames:v", "1"});
  if (rd.pieceEnd > 0)
    rd.args.insert(rd.args.end(), {"-frames:v", std::to_string(rd.pieceEnd - f)});
  if (rd.ramp) rd.args.push_back("-y");
  rd.args.insert(rd.args.end(), {"-f", "rawvideo", "-pix_fmt", pixFmt});
  if (!rd.ramp) rd.args.push_back("-");
  return rd;
}

}  // namespace tulvo::picture
