// Motion clip pictures: the port through which the motion renderer draws a
// motion clip's frames into numbered PNG files, and where those files lie.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/text/pic.h"

namespace tulvo::picture {

// One picture fed into a composition: the clip drawn as it and the folder
// its frames are drawn into.
struct Minput {
  engine::Clip Clip;
  std::string Dir;
  int W = 0, H = 0;
  int64_t Frames = 0;
};

// How the motion renderer draws one motion clip: the composition, the page
// and the scale it is drawn at, its values and inputs, and the folder its
// frames are drawn into (named by Key).
struct Mspec {
  engine::Motion M;
  std::string Clip;  // the motion clip's id; may be empty
  std::string Tl;    // the timeline's id
  std::string Dir;   // the composition folder
  int W = 0, H = 0;  // the page, in page pixels
  int Scale = 1;     // 2 for a 4K drawing
  double Fps = 24;
  int64_t Frames = 0;
  nlohmann::json Params = nlohmann::json::object();
  std::map<std::string, std::vector<double>> Keyed;  // a value a frame
  std::map<std::string, Minput> Inputs;
  std::string Key;
  std::string Cache;
  int Pw() const { return W * Scale; }
  int Ph() const { return H * Scale; }
};

// The motion renderer's services, filled once at start-up into the host's
// Neighbours; a motion clip is not drawn while any of them is missing.
struct Motions {
  // The drawing spec of clip `clip` of the timeline showing `motion` for
  // `frames` frames at the motion size asked (empty for the default).
  std::function<errs::Result<Mspec>(const server::Server&, const engine::Timeline&,
                                    const engine::Motion&, const std::string& clip, int64_t frames,
                                    const std::string& size)>
      MotionSpec;
  // Draws every frame of the spec and waits for them.
  std::function<errs::Status(const server::Server&, std::stop_token, const Mspec&)> MotionAll;
  // Draws frame i of the spec when it is not drawn yet; its file.
  std::function<errs::Result<std::string>(const server::Server&, std::stop_token, const Mspec&,
                                          int64_t i)>
      MotionFrameFile;
  // A drawn PNG as a premultiplied float picture.
  std::function<errs::Result<text::Pic>(const std::string& path)> MotionPicOf;
  // Dithers a drawn picture with a pattern that changes with frame f, so
  // that its 8-bit steps do not band once stretched into PQ. Only an HDR
  // picture needs it.
  std::function<void(text::Pic& pic, int64_t f)> DitherPic;
};

// The file of drawn frame i in the folder: i in six digits with leading
// zeros, and ".png".
std::string FrameFile(const std::string& folder, int64_t i);

}  // namespace tulvo::picture
