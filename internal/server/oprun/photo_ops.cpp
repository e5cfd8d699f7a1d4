/*
 * Turns the two photo ops into motion clips. Each runner checks its list of sources with
 * sourcesOf, names them as numbered inputs of a starter, and passes inputs and params to
 * photoClip, which fills in the placing and runs motion.create. The parallax runner also asks
 * cutout about the layers above the backdrop, since those without clear parts are framed and
 * reported in a warning.
 */
#include "internal/server/oprun/photo_ops.h"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/logtail/log.h"
#include "internal/osproc/run.h"
#include "internal/server/oprun/motion_ops.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

using nlohmann::json;

namespace {

errs::Result<std::vector<std::string>> sourcesOf(const server::OpCall& c, const std::string& arg,
                                                 int least, int most) {
  std::vector<std::string> ids;
  auto it = c.Args.find(arg);
  // An entry that isn't a string keeps its place as an empty id and is looked up like the others,
  // not silently skipped.
  if (it != c.Args.end() && it->second.is_array())
    for (const json& v : it->second) ids.push_back(v.is_string() ? v.get<std::string>() : "");
  auto e = c.Srv.Engine();
  // With no project open the list of sources is empty, so the first id named is reported as not
  // found.
  const engine::Sources sources = e ? e->Src() : engine::Sources{};
  for (const std::string& id : ids) {
    const engine::Source* src = sources.find(id);
    if (!src)
      return errs::Error(errs::Kind::notFound,
                         fmt::format("{}: no source {} (inspect what=sources lists them)", arg,
                                     textfmt::Quote(id)));
    if (src->media.empty())
      return errs::Error(errs::Kind::invalid, fmt::format("{}: {} has no picture", arg, id));
  }
  // The count is checked last, so an unknown source in a list that is too long is reported first.
  // An absent argument leaves the list empty and is refused here.
  if (int64_t(ids.size()) < least || int64_t(ids.size()) > most)
    return errs::Error(errs::Kind::invalid,
                       fmt::format("{} takes {} to {} sources", arg, least, most));
  return ids;
}

// motion.create of the starter with the inputs and params, placed as the
// photo op was asked.
errs::Result<server::OpOut> photoClip(server::OpCall& c, const std::string& starter,
                                      const json& params, const json& inputs) {
  auto view = c.View();
  if (!view) return view.error();
  const double fps = view->timeline->fps;
  registry::Args args = {
      {"template", starter}, {"at", c.Int("at", 0)}, {"params", params}, {"inputs", inputs}};
  auto len = c.Args.find("len");
  // Without a length the clip lasts six seconds, cut down to whole frames: 150 at 25 frames a
  // second, 179 at 29.97.
  args["len"] =
      len != c.Args.end() && !len->second.is_null() ? len->second : json(int64_t(6 * fps));
  // Passed on only when given and not null, so that motion.create decides what an absent one
  // means.
  for (const char* key : {"track", "size", "aspect"})
    if (auto v = c.Args.find(key); v != c.Args.end() && !v->second.is_null()) args[key] = v->second;
  // Args and Raw are two forms of the same arguments and a runner may read either, so Raw is
  // written from args and not taken from the photo call.
  server::OpCall made{.Srv = c.Srv,
                      .Ctx = c.Ctx,
                      .Def = registry::ByName("motion.create"),
                      .Tl = c.Tl,
                      .Args = args,
                      .Raw = json(args).dump()};
  return RunMotionCreate(made);
}

errs::Result<server::OpOut> runPhotoParallax(server::OpCall& c) {
  auto layers = sourcesOf(c, "layers", 1, 6);
  if (!layers) return layers.error();
  json inputs = json::object();
  std::vector<std::string> framed, numbers;
  for (size_t i = 0; i < layers->size(); ++i) {
    const std::string& id = (*layers)[i];
    inputs[fmt::format("layer{}", i + 1)] = "media:" + id;
    // The backdrop is drawn whole either way.
    if (i > 0 && !cutout(c.Srv, id)) {
      // The warning and the answer name the sources by id, while the starter's "framed" parameter
      // takes layer numbers counted from 1. With layers 2 and 3 opaque it is "2,3".
      framed.push_back(id);
      numbers.push_back(std::to_string(i + 1));
    }
  }
  const std::string move = c.Str("move");
  json params = {{"move", move.empty() ? "in" : move},
                 {"framed", fmt::format("{}", fmt::join(numbers, ","))}};
  for (const char* key : {"depth", "zoom"})
    if (c.Has(key)) params[key] = c.Num(key, 0);
  auto out = photoClip(c, "parallax", params, inputs);
  // The warnings below are added to the reply of a clip that was made, so a failure returns before
  // them.
  if (!out) return out.error();
  if (layers->size() == 1)
    out->Warnings.push_back(
        "one layer moves as one picture: give the nearer parts as PNGs with alpha for depth");
  if (!framed.empty()) {
    const bool one = framed.size() == 1;
    out->Warnings.push_back(fmt::format(
        "{} {} no clear parts, so {} drawn as framed cards, not cut out: a cut-out needs a PNG "
        "with alpha or a keyed green-screen clip",
        fmt::join(framed, ", "), one ? "has" : "have", one ? "it is" : "they are"));
    if (out->Result.is_object()) out->Result["framed"] = framed;
  }
  return out;
}

errs::Result<server::OpOut> runPhotoCards(server::OpCall& c) {
  auto photos = sourcesOf(c, "photos", 1, 8);
  if (!photos) return photos.error();
  json inputs = json::object();
  for (size_t i = 0; i < photos->size(); ++i)
    inputs[fmt::format("card{}", i + 1)] = "media:" + (*photos)[i];
  const std::string style = c.Str("style");
  json params = {{"style", style.empty() ? "fan" : style}};
  // A background that isn't a string is passed as an empty one; an absent or null one leaves the
  // key out.
  if (auto bg = c.Args.find("background"); bg != c.Args.end() && !bg->second.is_null())
    params["background"] = bg->second.is_string() ? bg->second.get<std::string>() : "";
  return photoClip(c, "cards-3d", params, inputs);
}

}  // namespace

// False also covers no open project, an unknown source, a missing file and a failed decode, so in
// each of these cases the parallax op frames the layer.
bool cutout(const server::Server& s, const std::string& sourceID) {
  auto e = s.Engine();
  const engine::Source* src = e ? e->Src().find(sourceID) : nullptr;
  if (!src) return false;
  // A stacked source counts as cut out without decoding a frame.
  if (src->stacked) return true;
  auto file = server::MediaFile(s, sourceID, "plate");
  if (!file) return false;
  // Decodes one frame as RGBA, four bytes a pixel, and takes it from ffmpeg's standard output.
  osproc::Ran ran =
      osproc::Output(std::stop_token(), osproc::ProbeTime, "ffmpeg",
                     {"-nostdin", "-v", "error", "-i", file->path, "-frames:v", "1", "-vf",
                      fmt::format("scale={}:{},format=rgba", 96, 96), "-f", "rawvideo", "-"});
  if (!ran.status) {
    logtail::Logf("photo: whether {} is a cut-out: {}", sourceID, ran.status.error().message());
    return false;
  }
  constexpr size_t pixels = 96 * 96;
  // A full picture is 96 * 96 * 4 = 36864 bytes; with less, the loop would read past the end.
  if (ran.output.size() < pixels * 4) return false;
  size_t clear = 0;
  // Byte 3 of each pixel is its alpha. The cast is needed where char is signed: an alpha of 255
  // would read as -1 and count as clear.
  for (size_t i = 0; i < pixels; ++i)
    if (uint8_t(ran.output[i * 4 + 3]) < 200) ++clear;
  // The division gives 92, so at least 93 of the 9216 pixels must be clear.
  return clear > pixels / 100;
}

std::map<std::string, server::OpRunner, std::less<>> photoRunners() {
  return {{"photo.parallax", runPhotoParallax}, {"photo.cards", runPhotoCards}};
}

}  // namespace tulvo::oprun
