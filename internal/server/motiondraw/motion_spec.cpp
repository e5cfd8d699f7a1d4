#include "internal/server/motiondraw/motion_spec.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/eval/keys.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/motion/compositions.h"
#include "internal/motion/hash.h"
#include "internal/safefile/read.h"

namespace fs = std::filesystem;

namespace tulvo::motiondraw {

namespace {

engine::Sources sourcesOf(const server::Server& s) {
  auto e = s.Engine();
  return e ? e->Src() : engine::Sources{};
}

// Twice the nearest whole number to half of v: an even side.
int evenSide(double v) { return int(std::round(v / 2)) * 2; }

}  // namespace

std::pair<int, int> motionPage(const engine::Timeline& t, std::string_view aspect) {
  if (!aspect.empty())
    if (auto f = engine::FrameOf(aspect, ""); f) return {int(f->width), int(f->height)};
  const double w = double(std::max<int64_t>(16, t.w)), h = double(std::max<int64_t>(16, t.h));
  if (h > w) return {1080, evenSide(1080 * h / w)};
  return {evenSide(1080 * w / h), 1080};
}

errs::Result<Minput> mediaInput(const server::Server& s, const std::string& src,
                                const Mspec& spec) {
  engine::Sources sources = sourcesOf(s);
  const engine::Source* source = sources.find(src);
  if (!source)
    return errs::Error(fmt::format("no source {} (inspect what=sources lists them)", src));
  if (source->media.empty()) return errs::Error(fmt::format("{} has no picture", src));
  const double pw = spec.Pw(), ph = spec.Ph();
  double sw = double(source->w), sh = double(source->h);
  if (sw <= 0 || sh <= 0) sw = pw, sh = ph;
  double l = std::min({1.0, pw / sw, ph / sh});
  // The input's longer side is at least a quarter of the drawn frame's.
  const double quarter = std::max(pw, ph) / 4;
  if (std::max(sw, sh) * l < quarter) l = quarter / std::max(sw, sh);
  Minput in;
  in.W = std::max(2, evenSide(sw * l));
  in.H = std::max(2, evenSide(sh * l));
  const int64_t n = source->still ? 1 : engine::Len(*source, spec.Fps);
  in.Frames = std::max<int64_t>(1, std::min(n, spec.Frames));
  in.Clip.id = "media-" + src;
  in.Clip.src = src;
  in.Clip.in = 0;
  in.Clip.len = in.Frames;
  in.Clip.track = "V1";
  return in;
}

errs::Result<Mspec> MotionSpec(const server::Server& s, const engine::Timeline& t,
                               const engine::Motion& m, const std::string& clip, int64_t frames,
                               const std::string& size) {
  Mspec spec;
  spec.M = m;
  spec.Clip = clip;
  spec.Tl = t.id;
  const std::string project = s.Dir();
  spec.Dir = (fs::path(project) / "Motion" / m.name).string();
  const std::string index = (fs::path(spec.Dir) / "index.html").string();
  std::error_code ec;
  if (!motion::CompositionName(m.name) || !fs::is_regular_file(index, ec))
    return errs::Error(fmt::format(
        "the composition {} is not in the project's Motion folder (it needs an index.html)",
        m.name));
  auto hash = motion::Hash(spec.Dir);
  if (!hash) return hash.error();
  spec.Scale = (size.empty() ? m.size : size) == "4k" ? 2 : 1;
  spec.Fps = t.fps > 0 ? t.fps : 24;
  spec.Frames = frames < 2 ? 1 : frames;
  std::tie(spec.W, spec.H) = motionPage(t, m.aspect);

  // An unreadable page or schema only leaves the parameters without defaults.
  if (auto page = safefile::Read(index, std::size_t{64} << 20); page)
    if (auto schema = motion::Schema(*page); schema && *schema)
      for (const auto& [name, entry] : (*schema)->items())
        if (entry.is_object() && entry.contains("default")) spec.Params[name] = entry["default"];
  for (const auto& [name, value] : m.params) spec.Params[name] = value;

  for (const auto& [name, keys] : m.keys) {
    if (keys.empty()) continue;
    const auto it = spec.Params.find(name);
    const double base = it != spec.Params.end() && it->is_number() ? it->get<double>() : 0;
    std::vector<double> values(std::size_t(spec.Frames));
    for (int64_t f = 0; f < spec.Frames; f++)
      values[std::size_t(f)] = engine::Value(keys, double(f), base);
    spec.Keyed[name] = std::move(values);
  }

  engine::Sources sources = sourcesOf(s);
  nlohmann::json signature = nlohmann::json::object();
  for (const auto& [name, ref] : m.inputs) {
    // The name becomes a folder of the cache: one plain folder name.
    if (!motion::CompositionName(name))
      return errs::Error(fmt::format("the input {:?} is not a plain name", name));
    Minput in;
    if (ref.size() >= 6 && ref.starts_with("media:")) {
      auto media = mediaInput(s, ref.substr(6), spec);
      if (!media)
        return errs::Error(fmt::format("the input {}: {}", name, media.error().message()));
      in = std::move(*media);
    } else {
      auto c = std::find_if(t.clips.begin(), t.clips.end(),
                            [&](const engine::Clip& c) { return c.id == ref; });
      if (c == t.clips.end())
        return errs::Error(
            fmt::format("the input {} names no clip ({}) on this timeline", name, ref));
      in.Clip = *c;
      in.W = spec.Pw();
      in.H = spec.Ph();
      in.Frames = spec.Frames;
    }
    engine::Clip placed = in.Clip;
    placed.at = 0;
    const engine::Source* src = sources.find(in.Clip.src);
    signature[name] = nlohmann::json::array({nlohmann::json::parse(jsonform::toJSON(placed)),
                                             src ? src->stamp + src->original : std::string()});
    spec.Inputs[name] = std::move(in);
  }

  spec.Key = motion::Key(
      nlohmann::json::array({*hash, nlohmann::json::parse(jsonform::toJSON(m.params)),
                             nlohmann::json::parse(jsonform::toJSON(m.keys)), m.seed, spec.W,
                             spec.H, spec.Scale, spec.Fps, spec.Frames, signature, 1}));
  spec.Cache = (fs::path(project) / "cache" / "motion" / spec.Key).string();
  for (auto& [name, in] : spec.Inputs) in.Dir = (fs::path(spec.Cache) / "inputs" / name).string();
  return spec;
}

}  // namespace tulvo::motiondraw
