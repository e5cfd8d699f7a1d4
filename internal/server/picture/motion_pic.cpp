#include "internal/server/picture/motion_pic.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "internal/server/picture/comp.h"

namespace tulvo::picture {

std::string FrameFile(const std::string& folder, int64_t i) {
  return (std::filesystem::path(folder) / fmt::format("{:06d}.png", i)).string();
}

errs::Result<const text::Pic*> Comp::motionPic(std::stop_token stop, const Layer& l, int64_t f,
                                               double& aspect) {
  const engine::Clip& c = *l.C;
  const Motions* m = server_.host ? server_.host->Near.Motions.get() : nullptr;
  if (!m || !m->MotionSpec || !m->MotionAll || !m->MotionFrameFile || !m->MotionPicOf)
    return unbuilt(c, "a motion graphic");
  // A motion graphic is made for an SDR display, as a title is; its 8-bit
  // steps go dithered into an HDR picture.
  if (aces_ && !titleIn_) return unbuilt(c, "a motion graphic in an ACES picture");
  if (!O.HDR.empty() && !m->DitherPic) return unbuilt(c, "a motion graphic in an HDR picture");
  auto it = specs_.find(c.id);
  if (it == specs_.end()) {
    auto spec = m->MotionSpec(server_, *timeline_, *c.motion, c.id, c.len, O.MotionSize);
    if (!spec) return spec.error();
    if (!O.Few)
      if (errs::Status st = m->MotionAll(server_, stop, *spec); !st) return st.error();
    it = specs_.emplace(c.id, std::move(*spec)).first;
  }
  const Mspec& spec = it->second;
  std::string file;
  if (O.Few) {
    auto drawn = m->MotionFrameFile(server_, stop, spec, f - c.at);
    if (!drawn) return drawn.error();
    file = std::move(*drawn);
  } else {
    // Frames before the clip's start show its first drawn frame, those past
    // what was drawn its last.
    file = FrameFile(spec.Cache, std::max<int64_t>(0, std::min(f - c.at, spec.Frames - 1)));
  }
  auto pic = m->MotionPicOf(file);
  if (!pic) return pic.error();
  motion_ = std::move(*pic);
  if (!O.HDR.empty()) m->DitherPic(motion_, f);
  fromDisplay(motion_);
  aspect = spec.W >= 1 && spec.H >= 1 ? double(spec.W) / double(spec.H) : double(O.W) / double(O.H);
  return &motion_;
}

}  // namespace tulvo::picture
