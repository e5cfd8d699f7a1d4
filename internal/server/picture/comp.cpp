#include "internal/server/picture/comp.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "internal/colour/library.h"
#include "internal/deliver/hdr.h"
#include "internal/engine/eval/grade.h"
#include "internal/engine/eval/keys.h"
#include "internal/engine/eval/transform.h"
#include "internal/engine/model/clips.h"
#include "internal/gpu/engine.h"
#include "internal/render/blur.h"
#include "internal/render/fx_chain.h"
#include "internal/render/matte.h"
#include "internal/server/picture/drawn.h"
#include "internal/server/picture/finish/smooth_stretch.h"
#include "internal/server/picture/mask_plane.h"
#include "internal/server/picture/mixing.h"
#include "internal/server/picture/motion_blur.h"
#include "internal/server/picture/ofx_pass.h"
#include "internal/server/picture/placement.h"
#include "internal/server/picture/trails.h"
#include "internal/text/parallel.h"
#include "internal/text/title_frame.h"

namespace tulvo::picture {

namespace {

errs::Error cancelled() { return errs::Error(errs::Kind::cancelled, "context canceled"); }

// Below this a layer's opacity draws nothing, so its picture is not read.
bool visible(double alpha) { return alpha > 0.001; }

// Multiplies box b of buf, premultiplied RGBA W pixels wide, by plane's
// value at each pixel.
void multiplyBy(text::Pic& buf, const std::vector<float>& plane, int W, const Box& b) {
  float* p = buf.P.data();
  eachPixel(b, W, [&](size_t i) {
    if (const float v = plane[i]; v < 1)
      for (size_t k = 0; k < 4; ++k) p[i * 4 + k] *= v;
  });
}

}  // namespace

errs::Error Comp::unbuilt(const engine::Clip& c, std::string_view what) {
  return errs::Error(fmt::format("picture: clip {}: {} is not drawn here yet", c.id, what));
}

Spaces BuiltSpaces() {
  return Spaces{.ToWorking = colour::ToWorking,
                .ToView = colour::ToView,
                .ToScene = colour::ToScene,
                .FromView = colour::FromView};
}

std::unique_ptr<Comp> NewComp(const server::Server& s, std::shared_ptr<engine::Engine> e,
                              std::shared_ptr<const engine::Timeline> t, CompOpts o) {
  return NewComp(s, std::move(e), std::move(t), std::move(o), BuiltSpaces());
}

std::unique_ptr<Comp> NewComp(const server::Server& s, std::shared_ptr<engine::Engine> e,
                              std::shared_ptr<const engine::Timeline> t, CompOpts o,
                              Spaces spaces) {
  return std::unique_ptr<Comp>(
      new Comp(s, std::move(e), std::move(t), std::move(o), std::move(spaces)));
}

Comp::Comp(const server::Server& s, std::shared_ptr<engine::Engine> e,
           std::shared_ptr<const engine::Timeline> t, CompOpts o, Spaces spaces)
    : O(std::move(o)),
      server_(s),
      engine_(std::move(e)),
      timeline_(std::move(t)),
      spaces_(std::move(spaces)) {
  if (O.FPS <= 0) O.FPS = timeline_->fps > 0 ? timeline_->fps : 25;
  if (O.Dir.empty()) O.Dir = engine_->Dir();
  sources_ = engine::At(engine_->Src(), timeline_->fps);
  layers_ = LayersOf(sources_, *timeline_);
  // Echoes and trails rebuild their memory from frames of other turns.
  for (const Layer& l : layers_)
    if (engine::EffectOf(*l.C, "echo") || engine::EffectOf(*l.C, "trail")) O.Only.reset();
  Buf = text::NewPic(O.W, O.H);
  if (O.Alpha) Alpha.assign(size_t(std::max(O.W, 0)) * size_t(std::max(O.H, 0)), 0);
  const auto project = engine_->Project();
  if (project->engine == "cpu") O.CPU = true;
  if (project->working == "acescct") {
    aces_ = true;
    const std::string view = O.View.empty() ? "rec709" : O.View;
    auto made = !O.Scene.empty() ? spaces_.ToScene(O.Scene)
                                 : spaces_.ToView(O.HDR.empty() ? view : "rec2100_pq");
    if (!made) made = spaces_.ToView("rec709");
    if (made)
      out_ = *made;
    else
      outFailed_ = made.error();
    // Titles are made for the display: they come in through the view's
    // inverse, Rec.709's where the output has none (HDR, a scene space, or
    // a view without an inverse).
    if (spaces_.FromView) {
      auto back = spaces_.FromView(O.HDR.empty() && O.Scene.empty() ? view : "rec709");
      if (!back) back = spaces_.FromView("rec709");
      if (back) titleIn_ = *back;
    }
  }
}

errs::Result<std::span<const float>> Comp::Frame(std::stop_token stop, int64_t f) {
  PackedF = IntoF = -1;
  if (outFailed_ && depth_ == 0) return *outFailed_;
  openAhead(stop, f);
  openShowing(stop, f);
  if (!O.CPU && gpu::Get()) {
    auto warm = replay(stop, f, true);
    if (!warm) return warm.error();
    auto gpu = *warm ? gpuFrame(stop, f) : OnGPU::notDrawn;
    if (!gpu) return gpu.error();
    if (*gpu == OnGPU::drawn) {
      if (PackedF == f) return std::span<const float>(Canvas);
      finish(GPUCanvas.Canvas());
      return std::span<const float>(GPUCanvas.Canvas());
    }
  }
  if (auto st = replay(stop, f, false); !st) return st.error();
  auto whole = wholeFrame(stop, f);
  if (!whole) return whole.error();
  if (*whole) return std::span<const float>(Canvas);
  // Cleared by the first layer mixed onto it, or below when none is.
  fresh_ = true;
  if (FromBytes) {
    auto banded = bands(stop, f);
    if (!banded) return banded.error();
    if (*banded) {
      finish(Canvas);
      return std::span<const float>(Canvas);
    }
  }
  makeCanvas();
  std::set<size_t> mattes;
  const int W = O.W, H = O.H;
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (stop.stop_requested()) return cancelled();
    const Layer& l = layers_[i];
    if (f < l.A || f >= l.B) {
      if (f >= l.B) ended(l);
      continue;
    }
    if (mattes.contains(i)) continue;
    std::vector<float> matte;
    if (const engine::Layer* ly = l.C->layer.get(); ly && !ly->matte.empty()) {
      for (size_t j = 0; j < layers_.size(); ++j) {
        const Layer& m = layers_[j];
        if (m.Rank != l.Rank + 1 || f < m.A || f >= m.B) continue;
        auto s = draw(stop, m, f);
        if (!s) return s.error();
        matte = render::MatteOf(Buf, ly->matte, W, H, float(*s));
        mattes.insert(j);
        break;
      }
    }
    if (matte.empty()) {
      if (errs::Status st = layer(stop, l, f); !st) return st.error();
      continue;
    }
    auto s = draw(stop, l, f);
    if (!s) return s.error();
    if (*s <= 0) continue;
    // Buf holds nothing outside the layer's box.
    multiplyBy(Buf, matte, W, bufBox_);
    mix(l, *s);
  }
  if (fresh_) clearCanvas();
  finish(Canvas);
  return std::span<const float>(Canvas);
}

errs::Result<bool> Comp::replay(std::stop_token stop, int64_t f, bool onGPU) {
  for (const Layer& l : layers_) {
    if (f < l.A || f >= l.B) continue;
    const engine::Clip& c = *l.C;
    const bool hasEcho = engine::EffectOf(c, "echo") != nullptr;
    if (!hasEcho && !engine::EffectOf(c, "trail")) continue;
    const std::string key = hasEcho ? c.id : trailKey(c);
    if (auto it = trails_.find(key);
        it != trails_.end() && it->second.frame == f - 1 && it->second.gpu == onGPU)
      continue;
    trails_[c.id] = Trail{{f - 1, {}}};
    trails_.erase(trailKey(c));
    // At most 60 earlier frames rebuild the effect's memory.
    for (int64_t g = std::max(l.A, f - 60); g < f; ++g) {
      if (stop.stop_requested()) return cancelled();
      if (onGPU) {
        auto warm = gpuWarm(stop, l, g);
        if (!warm) return warm.error();
        if (*warm == OnGPU::notDrawn) return false;
      } else {
        makeCanvas();
        if (errs::Status st = layer(stop, l, g); !st) return st.error();
      }
    }
  }
  return true;
}

errs::Status Comp::layer(std::stop_token stop, const Layer& l, int64_t f) {
  bool mixed = false;
  auto s = draw(stop, l, f, &mixed);
  if (!s) return s.error();
  if (*s > 0 && !mixed) mix(l, *s);
  return {};
}

errs::Result<const text::Pic*> Comp::mediaAt(std::stop_token stop, const Layer& l, int64_t f,
                                             bool convert) {
  auto it = decoders_.find(l.C->id);
  if (it != decoders_.end()) {
    auto pic = it->second->frameAt(f, convert);
    // A decoder whose context has ended is made again under this frame's.
    if (pic || pic.error().kind() != errs::Kind::cancelled) return pic;
    decoders_.erase(it);
    if (stop.stop_requested()) return pic;
  } else if (auto failed = unopened_.find(l.C->id); failed != unopened_.end()) {
    return failed->second;
  }
  if (errs::Status st = openDecoder(stop, l, f); !st) return st.error();
  it = decoders_.find(l.C->id);
  auto pic = it->second->frameAt(f, convert);
  if (!pic && pic.error().kind() == errs::Kind::cancelled) decoders_.erase(it);
  return pic;
}

void Comp::ended(const Layer& l) {
  decoders_.erase(l.C->id);
  plugged_.erase(l.C->id);
  masks_.erase(l.C->id);
  nodeMasks_.erase(l.C->id);
}

errs::Status Comp::openDecoder(std::stop_token stop, const Layer& l, int64_t f) {
  const DecodeFor with{
      .O = O,
      .aces = aces_,
      .spaces = spaces_,
      .file = [this](std::string_view url) { return server_.File(url); },
      .stretch =
          [this](std::stop_token st, const std::string& source, const std::string& file,
                 double from, double duration, double fps) {
            return finish::SmoothStretch(server_, st, source, file, from, duration, fps);
          },
      .yuv420 = IntoYUV420 && Straight && plainCut(l),
      .yuv = [this](std::stop_token st, const engine::Clip& c, const std::string& file,
                    const std::string& matrix, int dw,
                    int dh) { return yuvRead(std::move(st), c, file, matrix, dw, dh); },
      .together = decodedAt(f)};
  auto dec = decoder(stop, with, l, f);
  if (!dec) return dec.error();
  decoders_.insert_or_assign(l.C->id, std::move(*dec));
  return {};
}

int Comp::decodedAt(int64_t f) const {
  int n = 0;
  for (const Layer& l : layers_)
    if (f >= l.A && f < l.B && decoded(l)) ++n;
  return std::max(n, 1);
}

bool Comp::decoded(const Layer& l) {
  if (!l.Src || !l.Src->compound.empty() || l.Src->still) return false;
  const engine::Clip& c = *l.C;
  return !engine::IsTitle(c) && !engine::IsMotion(c) && !engine::IsAdjustment(c);
}

void Comp::openAhead(std::stop_token stop, int64_t f) {
  if (!O.Stream || O.Few) return;
  // A decoder's start and seek take a good part of a second, which the
  // frames before a cut then cover instead of the cut waiting for them.
  const int64_t ahead = std::max<int64_t>(1, std::llround(O.FPS));
  for (const Layer& l : layers_) {
    if (l.A <= f || l.A > f + ahead) {
      // Out of that second, as after a jump back: to be tried again there.
      triedAhead_.erase(l.C->id);
      continue;
    }
    if (decoders_.contains(l.C->id) || !triedAhead_.insert(l.C->id).second) continue;
    if (!decoded(l)) continue;
    // Tried once: one that fails is made again, and its error given, at its
    // first frame.
    (void)openDecoder(stop, l, l.A);
  }
}

void Comp::openShowing(std::stop_token stop, int64_t f) {
  unopened_.clear();
  for (const Layer& l : layers_) {
    if (f < l.A || f >= l.B || decoders_.contains(l.C->id)) continue;
    if (!l.Src || !l.Src->compound.empty()) continue;
    const engine::Clip& c = *l.C;
    if (engine::IsTitle(c) || engine::IsMotion(c) || engine::IsAdjustment(c)) continue;
    if (engine::EffectOf(c, "echo") || engine::EffectOf(c, "trail")) continue;
    const double o = double(f - c.at);
    if (!visible(Fade(l, f) * engine::TransformAt(c, o, O.FPS).Opacity)) continue;
    if (errs::Status st = openDecoder(stop, l, f); !st)
      unopened_.insert_or_assign(c.id, st.error());
  }
}

errs::Result<std::optional<Decoder::Raw>> Comp::decodedRGBA(const Layer& l, int64_t f) {
  // Only a media clip's picture is its decoder's.
  if (!l.Src || !l.Src->compound.empty()) return std::optional<Decoder::Raw>();
  auto dec = decoders_.find(l.C->id);
  if (dec == decoders_.end()) return std::optional<Decoder::Raw>();
  auto raw = dec->second->rawAt(f);
  if (!raw) return raw.error();
  if (*raw && (*raw)->planes) return std::optional<Decoder::Raw>();
  return *raw;
}

errs::Result<Texels> Comp::mediaTexels(std::stop_token stop, const Layer& l, int64_t f) {
  // Made on the clip's first frame through its float picture. A read that
  // fails is read again, and its error given, that way too.
  if (FromBytes) {
    if (auto raw = decodedRGBA(l, f); raw && *raw)
      return Texels((*raw)->bytes, (*raw)->w, (*raw)->h);
  }
  auto pic = mediaAt(stop, l, f);
  if (!pic) return pic.error();
  return Texels(**pic);
}

errs::Result<bool> Comp::bands(std::stop_token stop, int64_t f) {
  if (!Alpha.empty()) return false;
  std::vector<const Layer*> showing;
  for (const Layer& l : layers_) {
    if (f < l.A || f >= l.B) {
      if (f >= l.B) ended(l);
      continue;
    }
    const engine::Clip& c = *l.C;
    if (!l.Src || !l.Src->compound.empty() || engine::IsTitle(c) || engine::IsMotion(c) ||
        engine::IsAdjustment(c) || !placedMixed(c) || (c.layer && !c.layer->matte.empty()) ||
        !engine::OFXOn(c).empty())
      return false;
    showing.push_back(&l);
  }
  // Spans into each one's placements, which stay where they are.
  std::vector<Drawn> drawn;
  drawn.reserve(showing.size());
  std::vector<Banded> layers;
  for (const Layer* l : showing) {
    if (stop.stop_requested()) return cancelled();
    auto prepared = prep(stop, *l, f, false);
    if (!prepared) return prepared.error();
    if (!*prepared) continue;
    const Drawn& d = drawn.emplace_back(std::move(**prepared));
    auto pic = mediaTexels(stop, *l, f);
    if (!pic) return pic.error();
    layers.push_back(Banded{.pic = *pic,
                            .xs = d.xs,
                            .radius = d.ly.radius,
                            .crop = d.crop,
                            .grade = d.grade.get(),
                            .tile = d.ly.tile,
                            .mode = ModeOf(*l->C),
                            .strength = static_cast<float>(d.alpha)});
  }
  // finish leaves a frame without coverage or an output transform as it is.
  if (PackRows.pack && !Into.empty() && !aces_ && depth_ == 0) {
    if (!PackBands(Into, PackRows, O.W, O.H, layers)) return false;
    IntoF = f;
    return true;
  }
  makeCanvas();
  if (!PlaceBands(Canvas, O.W, O.H, layers)) return false;
  fresh_ = false;
  return true;
}

void Comp::fromDisplay(text::Pic& pic) const {
  if (titleIn_) {
    const colour::Transform& in = *titleIn_;
    deliver::HDRMapPic(pic, [&in](float r, float g, float b) {
      const colour::RGB v = in.Apply(r, g, b);
      return deliver::RGB{v[0], v[1], v[2]};
    });
  } else if (!O.HDR.empty()) {
    deliver::HDRMapPic(pic, deliver::SDRToPQ);
  }
}

errs::Result<std::optional<Drawn>> Comp::prep(std::stop_token stop, const Layer& l, int64_t f,
                                              bool picture, bool yuv) {
  const engine::Clip& c = *l.C;
  const double W = O.W, H = O.H;
  Drawn d;
  d.o = double(f - c.at);
  const engine::Transform t = engine::TransformAt(c, d.o, O.FPS);
  d.alpha = Fade(l, f) * t.Opacity;
  if (!visible(d.alpha)) return std::optional<Drawn>();

  if (engine::IsTitle(c)) {
    // Drawn afresh each frame, so mapped in place.
    if (aces_ && !titleIn_) return unbuilt(c, "a title in an ACES picture");
    auto drawn = text::DrawTitleFrame(title_, *c.title, f - c.at, c.len, O.W, O.H, O.FPS);
    if (!drawn) return drawn.error();
    fromDisplay(title_);
    d.p = &title_;
    d.ar = W / H;
  } else if (engine::IsMotion(c)) {
    auto pic = motionPic(stop, l, f, d.ar);
    if (!pic) return pic.error();
    d.p = *pic;
  } else if (engine::IsAdjustment(c)) {
    if (under_.W != O.W || under_.H != O.H) under_ = text::Pic{O.W, O.H, {}};
    d.p = &under_;
    d.ar = W / H;
  } else {
    const engine::Source& s = *l.Src;
    d.ar = s.w >= 1 && s.h >= 1 ? double(s.w) / double(s.h) : W / H;
    if (!s.compound.empty()) {
      auto pic = compoundFrame(stop, l, f);
      if (!pic) return pic.error();
      d.p = *pic;
      d.ar = double((*pic)->W) / double((*pic)->H);
    } else if (picture || !engine::OFXOn(c).empty()) {
      // The plug-ins take the float picture, never the decoder's bytes.
      auto pic = mediaAt(stop, l, f, !yuv);
      if (!pic) return pic.error();
      if (yuv) d.yuv = decoders_.at(c.id)->yuv();
      auto plugged = ofxPass(c, *pic, d.o, plugged_[c.id], stop, ofxSetting());
      if (!plugged) return plugged.error();
      d.p = *plugged;
    }
  }

  const std::optional<engine::Grade> g = engine::GradeAt(c, d.o);
  auto prog = progOf(g ? &*g : nullptr, O.Dir);
  if (!prog) return prog.error();
  d.grade = *prog;
  d.ly = engine::LayerOf(c);
  const engine::Crop cr = engine::CropAt(c, d.o);
  d.crop = Window{cr.left, cr.top, cr.right, cr.bottom};
  d.fw = W;
  d.fh = H;
  if (d.ar > 0) {
    if (W / H < d.ar)
      d.fh = W / d.ar;
    else
      d.fw = d.ar * H;
  }
  d.here = XfOf(t, W, H, d.fw, d.fh);
  d.xs = blurSamples(c, d.o, O.FPS, W, H, d.fw, d.fh, d.here);
  return std::optional<Drawn>(std::move(d));
}

ofxplug::Setting Comp::ofxSetting() const {
  ofxplug::Setting s;
  s.fps = O.FPS > 0 ? O.FPS : timeline_->fps > 0 ? timeline_->fps : s.fps;
  // The frame drawn against the timeline's own size: a preview is smaller.
  if (timeline_->w > 0 && timeline_->h > 0) {
    s.project_w = int(timeline_->w);
    s.project_h = int(timeline_->h);
    s.scale_x = double(O.W) / double(timeline_->w);
    s.scale_y = double(O.H) / double(timeline_->h);
  }
  return s;
}

bool Comp::placedMixed(const engine::Clip& c) const {
  // No mask, grade node or effect (fill blur, echo and trail among them).
  if (!c.masks.empty() || !c.fx.empty()) return false;
  if (std::any_of(c.secondaries.begin(), c.secondaries.end(),
                  [](const engine::Secondary& s) { return !s.off; }))
    return false;
  // Over a canvas without coverage.
  return Alpha.empty();
}

errs::Result<double> Comp::draw(std::stop_token stop, const Layer& l, int64_t f, bool* mixed) {
  // A media clip's picture is read below, as bytes where it can be.
  auto prepared = prep(stop, l, f, !FromBytes);
  if (!prepared) return prepared.error();
  if (!*prepared) return 0.0;
  const Drawn& d = **prepared;
  auto texels = d.p ? errs::Result<Texels>(Texels(*d.p)) : mediaTexels(stop, l, f);
  if (!texels) return texels.error();
  const Texels& pic = *texels;
  const engine::Clip& c = *l.C;
  const int W = O.W, H = O.H;
  if (engine::IsAdjustment(c)) {
    if (fresh_) clearCanvas();
    underneath(under_);
  }
  double blurred = 0;
  if (const engine::Effect* e = engine::EffectOf(c, "fill_blur"); e && !engine::Made(c))
    blurred = engine::Amount(c, *e, d.o);
  if (mixed && placedMixed(c) &&
      PlaceMixed(Canvas, W, H, pic, d.xs, d.ly.radius, d.crop, d.grade.get(), d.ly.tile, ModeOf(c),
                 static_cast<float>(d.alpha), fresh_)) {
    fresh_ = false;
    *mixed = true;
    return d.alpha;
  }
  const Box whole{0, 0, W, H};
  if (blurred > 0) {
    text::Clear(Buf.P);
    fillBlur(d, pic, blurred);
    Place(Buf.P.data(), W, H, pic, d.xs, d.ly.radius, d.crop, d.grade.get(), d.ly.tile);
    bufBox_ = whole;
  } else if (c.fx.empty()) {
    // Without effects nothing is drawn outside where the placements reach,
    // so the layer's passes keep to that box: the rest of Buf only has to
    // be cleared of what the last layer left there.
    const Box b = reach(d.xs, W, H, d.ly.tile);
    clearBuf(bufBox_);
    clearBuf(b);
    Place(Buf.P.data(), W, H, pic, d.xs, d.ly.radius, d.crop, d.grade.get(), d.ly.tile);
    bufBox_ = b;
  } else {
    PlaceFresh(Buf.P.data(), W, H, pic, d.xs, d.ly.radius, d.crop, d.grade.get(), d.ly.tile);
    bufBox_ = whole;
  }
  if (!c.masks.empty())
    multiplyBy(Buf, masks_[c.id].Plane(PlaceMasks(c.masks, c, d.here, true, d.o, d.ar), W, H), W,
               bufBox_);
  if (errs::Status st = secondaries(Buf.P, W, H, c, d.here, d.o, d.ar, O.Dir, bufBox_,
                                    c.secondaries.empty() ? nullptr : &nodeMasks_[c.id]);
      !st)
    return st.error();
  render::FXApply(Buf.P.data(), W, H, c, f, d.o);
  if (const engine::Effect* e = engine::EffectOf(c, "echo"))
    echo(trails_, Buf, c, f, engine::Amount(c, *e, d.o));
  if (const engine::Effect* e = engine::EffectOf(c, "trail"))
    trail(trails_, Buf, c, *e, f, engine::Amount(c, *e, d.o));
  return d.alpha;
}

void Comp::fillBlur(const Drawn& d, const Texels& pic, double v) {
  const double W = O.W, H = O.H;
  // The picture covers the frame and a little more, blurred and darkened
  // behind the layer.
  const double m = 1.08 * std::max(W / d.fw, H / d.fh);
  const Xform cover{.W = d.fw * m, .H = d.fh * m, .Cx = W / 2, .Cy = H / 2};
  Place(Buf.P.data(), O.W, O.H, pic, {&cover, 1}, 0, Window{}, d.grade.get(), false);
  render::BlurPic(Buf.P.data(), O.W, O.H, 0.035 * v * H);
  float* b = Buf.P.data();
  text::Parallel(O.W * O.H, [&](int lo, int hi) {
    for (int p = lo; p < hi; ++p)
      for (int k = 0; k < 3; ++k) b[size_t(p) * 4 + size_t(k)] *= 0.8f;
  });
}

void Comp::underneath(text::Pic& p) const {
  const int n = O.W * O.H;
  if (p.W != O.W || p.H != O.H || p.P.size() != size_t(n) * 4) p = text::NewPic(O.W, O.H);
  float* dst = p.P.data();
  const float* canvas = Canvas.data();
  const float* alpha = Alpha.empty() ? nullptr : Alpha.data();
  text::Parallel(n, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      const float a = alpha ? alpha[i] : 1.0f;
      for (int k = 0; k < 3; ++k)
        dst[size_t(i) * 4 + size_t(k)] = canvas[size_t(i) * 3 + size_t(k)] * a;
      dst[size_t(i) * 4 + 3] = a;
    }
  });
}

void Comp::mix(const Layer& l, double strength) {
  Mix(Canvas, Alpha, Buf.P, O.W, O.H, *l.C, strength, fresh_, bufBox_);
  fresh_ = false;
}

void Comp::clearBuf(const Box& b) {
  float* p = Buf.P.data();
  eachPixel(b, O.W, [&](size_t i) { std::fill(p + i * 4, p + i * 4 + 4, 0.0f); });
}

void Comp::makeCanvas() {
  const size_t n = size_t(std::max(O.W, 0)) * size_t(std::max(O.H, 0)) * 3;
  if (Canvas.size() != n) Canvas.assign(n, 0);
}

void Comp::clearCanvas() {
  text::Clear(Canvas);
  text::Clear(Alpha);
  fresh_ = false;
}

void Comp::finish(std::span<float> drawn) {
  const int n = O.W * O.H;
  float* canvas = drawn.data();
  const float* alpha = Alpha.empty() ? nullptr : Alpha.data();
  if (alpha)
    text::Parallel(n, [&](int lo, int hi) {
      for (int i = lo; i < hi; ++i)
        for (int k = 0; k < 3; ++k) canvas[size_t(i) * 3 + size_t(k)] *= alpha[i];
    });
  if (!aces_ || !out_ || depth_ > 0) return;
  const colour::Transform& out = *out_;
  // The transform takes the colour without its coverage.
  text::Parallel(n, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      const float a = alpha ? alpha[i] : 1.0f;
      if (a <= 0) continue;
      float* c = canvas + size_t(i) * 3;
      const colour::RGB v = out.Apply(c[0] / a, c[1] / a, c[2] / a);
      for (int k = 0; k < 3; ++k) c[k] = v[size_t(k)] * a;
    }
  });
}

void Comp::Close() {
  children_.clear();
  nested_.clear();
  masks_.clear();
  nodeMasks_.clear();
  decoders_.clear();
  if (std::any_of(trails_.begin(), trails_.end(), [](const auto& t) { return t.second.gpu; }))
    if (gpu::Engine* e = gpu::Get()) e->Forget(statePrefix());
  trails_.clear();
}

}  // namespace tulvo::picture
