// A composition's sound laid under its motion clip: each declared sound,
// and the sound the page makes itself, imported and placed on a free audio
// track, linked to the clip, at the declared volume.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/motion/render/renderer.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// The audio clips placed, and the error that ended the placing early.
struct PlacedSound {
  std::vector<std::string> clips;
  std::optional<errs::Error> error;
};

// Places the sound that the probe of the composition declares under the
// motion clip of len frames.
PlacedSound motionSound(server::OpCall& c, std::stop_token stop, const std::string& clip,
                        const std::string& name, const motionrender::MotionResult& probe,
                        int64_t len);

// The composition's file that a page's audio src names: the page origin
// and one leading "/" dropped; none when it names no file in the folder.
std::optional<std::string> soundFile(const std::string& dir, const std::string& src);

}  // namespace tulvo::oprun
