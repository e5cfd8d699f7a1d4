// The compositor's options, and how it makes the colour transforms of an
// ACES project.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "internal/colour/transform.h"
#include "internal/errs/error.h"

namespace tulvo::picture {

class SharedReads;

// Every so many stretches of Len frames counted from First, the one at At:
// the frames one of several compositors drawing a range by turns is asked.
struct Turns {
  int64_t First = 0;
  int64_t Len = 1;
  int64_t Every = 1;
  int64_t At = 0;
  // Whether frame f is in one of the stretches; the pattern repeats before
  // First too.
  bool Has(int64_t f) const;
  // The first frame from f on that is.
  int64_t NextFrom(int64_t f) const;
  // Where f lies in the repeating pattern, counted from the start of the
  // stretch at At: below Len inside it.
  int64_t Phase(int64_t f) const;
  // The At whose stretches hold f.
  int64_t TurnOf(int64_t f) const;
};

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
  // Set: only these frames will be asked, in increasing order, so a clip's
  // decoder reads on over the others without handing them over.
  std::optional<Turns> Only;
  // Set with Only: the clips' streams are decoded once for all the
  // compositors drawing the range by turns.
  std::shared_ptr<SharedReads> Shared;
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
