// The compositor's options, and how it makes the colour transforms of an
// ACES project.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "internal/colour/transform.h"
#include "internal/errs/error.h"

namespace tulvo::picture {

struct CompOpts {
  int W = 0, H = 0;     // output size in pixels
  double FPS = 0;       // the timeline's rate
  bool Full = false;    // decode a source's original file where it exists
  std::string Dir;      // the project folder
  bool Alpha = false;   // keep a coverage plane; the canvas comes premultiplied by it
  bool Deep = false;    // decode media at 16 bits a channel
  std::string HDR;      // not empty: the output is PQ
  std::string View;     // display view of an ACES project's output ("rec709" when empty)
  std::string Scene;    // scene-referred output of an ACES project; takes the view's place
  bool CPU = false;     // draw on the CPU only
  bool Stream = false;  // frames go to playback or a cache file
  std::string MotionSize;
  bool Few = false;  // only a few frames will be asked
  // Told the source's name (its id when unnamed) when Full asked for an
  // original that is missing and the proxy is read instead.
  std::function<void(const std::string&)> FromProxy;
};

using TransformPtr = std::shared_ptr<const colour::Transform>;

// The makers of an ACES project's transforms: from an input space into the
// working space, from the working space to a view and back, and from it to
// a scene-referred space.
struct Spaces {
  std::function<errs::Result<TransformPtr>(const std::string& space)> ToWorking;
  std::function<errs::Result<TransformPtr>(const std::string& view)> ToView;
  std::function<errs::Result<TransformPtr>(const std::string& scene)> ToScene;
  std::function<errs::Result<TransformPtr>(const std::string& view)> FromView;
};

// The transforms of the backend's own colour programs.
Spaces BuiltSpaces();

}  // namespace tulvo::picture
