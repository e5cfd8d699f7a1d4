#include "internal/server/picture/decoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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
#include "internal/render/pixels.h"
#include "internal/server/host/opcall.h"
#include "internal/text/parallel.h"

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

errs::Error cancelled() { return errs::Error(errs::Kind::cancelled, "context canceled"); }

errs::Error unbuilt(const engine::Clip& c, std::string_view what) {
  return errs::Error(
      fmt::format("picture: clip {} {}: reading it is not built here yet", c.id, what));
}

}  // namespace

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

errs::Result<Reading> readingOf(const DecodeFor& d, const Layer& l, int64_t f) {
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

  // The kind of reading; only stills and forward reading at one speed are
  // read here so far.
  const double r = engine::Rate(c);
  const bool forward = r > 0;
  if (engine::RampBack(c) && !c.freeze && !s.still) return unbuilt(c, "plays a ramp backwards");
  if (engine::EffectOf(c, "smooth_slow") && !s.still && !c.freeze && forward)
    return unbuilt(c, "has smooth slow motion");
  std::vector<std::string> input;
  std::string chain;
  if (s.still) {
    rd.single = true;
    input = {"-i", project::FileArg(file)};
  } else if (c.freeze) {
    return unbuilt(c, "is frozen");
  } else if (forward && (engine::Ramped(c) || engine::EffectOf(c, "steps"))) {
    return unbuilt(c, "changes speed or steps");
  } else if (!forward) {
    return unbuilt(c, "plays backwards");
  } else {
    const double t = engine::SrcFrame(c, double(f - c.at)) / fps;
    double early = 0.25 / fps;
    if (s.gap > 0 && entry != &s.media.front()) {
      // The frames are counted from the seek and the lead is cut off exactly.
      early = std::min(std::max(t, 0.0), 1 / fps + s.gap);
      chain += fmt::format("fps={}:start_time=0,trim=start={},setpts=PTS-STARTPTS,", R,
                           server::Secs(early));
    }
    input = {"-ss", server::Secs(t - early), "-i", project::FileArg(file)};
    chain += fmt::format("setpts=(PTS-STARTPTS)/{:g},fps={},", r, R);
    rd.next = f;
  }

  std::string pixFmt = d.O.Deep || d.aces ? "rgba64le" : "rgba";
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
    return errs::Error("picture: HDR output is not drawn here yet");
  } else if (std::string sdr = project::ToSDR(transfer, d.O.Dir + "/luts"); !sdr.empty()) {
    if (d.O.Deep)
      if (size_t at = sdr.find("format=yuv420p,"); at != std::string::npos)
        sdr.replace(at, 15, "format=yuv420p10le,");
    chain += sdr;
    ffm = "bt709";
  }
  rd.deep = pixFmt == "rgba64le";
  rd.floats = pixFmt == "gbrapf32le";

  if (!c.filter.empty()) {
    if (errs::Status ok = engine::CheckPlugin(c.filter); ok)
      chain += c.filter + ",";
    else
      fmt::print(stderr, "render: the filter on clip {} is left out: {}\n", c.id,
                 ok.error().message());
  }
  const bool stacked = s.stacked && !original;
  const bool yuvFile = !s.still && !(original && among(rgbCodecs, s.codec));
  if (stacked) {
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
  const int threads =
      std::max(2, std::min<int>(cpusAtStart, int(std::floor(2e9 / std::max(px, 1.0)))));
  rd.args = {"-v", "error", "-nostdin"};
  for (std::string& a : input) {
    if (a == "-i") {
      rd.args.push_back("-threads");
      rd.args.push_back(std::to_string(threads));
    }
    rd.args.push_back(std::move(a));
  }
  for (std::string a : {"-map", "0:v:0", "-vf"}) rd.args.push_back(a);
  rd.args.push_back(chain);
  if (rd.single) {
    rd.args.push_back("-frames:v");
    rd.args.push_back("1");
  }
  for (std::string a : {"-f", "rawvideo", "-pix_fmt"}) rd.args.push_back(a);
  rd.args.push_back(pixFmt);
  rd.args.push_back("-");
  return rd;
}

errs::Result<std::unique_ptr<Decoder>> decoder(std::stop_token stop, const DecodeFor& d,
                                               const Layer& l, int64_t f) {
  auto rd = readingOf(d, l, f);
  if (!rd) return rd.error();
  std::unique_ptr<Decoder> dec(new Decoder());
  if (d.aces) {
    auto hdr = d.spaces.ToWorking(rd->space);
    if (!hdr) return hdr.error();
    dec->hdr_ = *hdr;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return errs::Error::System("start", "ffmpeg", std::error_code(errno, std::generic_category()));
  dec->out_.reset(ends[0]);
  osproc::Fd writeEnd(ends[1]);
  dec->cmd_.program = "ffmpeg";
  dec->cmd_.args = std::move(rd->args);
  dec->cmd_.out = writeEnd.get();
  dec->cmd_.err = STDERR_FILENO;
  osproc::KillTree(dec->cmd_);
  if (errs::Status st = osproc::Start(dec->cmd_); !st) return st.error();
  writeEnd.reset();
  dec->cmd_.out = -1;
  dec->w_ = rd->w;
  dec->h_ = rd->h;
  dec->next_ = rd->next;
  dec->single_ = rd->single;
  dec->deep_ = rd->deep;
  dec->floats_ = rd->floats;
  dec->raw_.resize(size_t(rd->w) * size_t(rd->h) * (rd->floats ? 16 : rd->deep ? 8 : 4));
  Decoder* self = dec.get();
  dec->stop_ = stop;
  dec->onStop_.emplace(std::move(stop), [self] { (void)self->cmd_.cancel(self->cmd_); });
  return dec;
}

errs::Status Decoder::read() {
  size_t got = 0;
  while (got < raw_.size()) {
    ssize_t n = ::read(out_.get(), raw_.data() + got, raw_.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return errs::Error::System("read", "ffmpeg", std::error_code(errno, std::generic_category()));
    if (n == 0)
      return errs::Error(errs::Kind::io, got == 0 ? "end of file" : "unexpected end of file");
    got += size_t(n);
  }
  return {};
}

void Decoder::fill() {
  text::Pic& p = *last_;
  if (floats_)
    render::PremultF32(raw_, p, w_, h_);
  else if (deep_)
    render::Premult16(raw_, p, w_, h_);
  else
    render::Premult(raw_, p, w_, h_);
  if (!hdr_) return;
  const colour::Transform& t = *hdr_;
  text::Parallel(w_ * h_, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      float* px = &p.P[size_t(i) * 4];
      const float a = px[3];
      if (a <= 0) continue;
      const colour::RGB c = t.Apply(px[0] / a, px[1] / a, px[2] / a);
      for (int k = 0; k < 3; ++k) px[k] = c[size_t(k)] * a;
    }
  });
}

errs::Result<const text::Pic*> Decoder::frameAt(int64_t f) {
  if (single_ && last_) return &*last_;
  while (f >= next_ || !last_) {
    // A process its context killed would hold its last picture for good.
    if (stop_.stop_requested()) return cancelled();
    if (errs::Status st = read(); !st) {
      if (stop_.stop_requested()) return cancelled();
      if (last_) {
        // Past the end of the stream the last picture holds.
        next_ = f + 1;
        break;
      }
      return errs::Error(st.error().kind(), "no picture: " + st.error().message());
    }
    if (!last_) last_ = text::NewPic(w_, h_);
    fill();
    ++next_;
    if (single_) {
      stop();
      break;
    }
  }
  return &*last_;
}

void Decoder::stop() {
  std::call_once(once_, [this] {
    onStop_.reset();
    if (cmd_.pidfd) {
      (void)cmd_.cancel(cmd_);
      (void)osproc::Wait(cmd_);
    }
    out_.reset();
  });
}

}  // namespace tulvo::picture
