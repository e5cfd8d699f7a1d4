// How a clip frame maps to a source frame: the clip's rate, speed ramps,
// freezes and steps, and how moving a clip's ends changes its in.
#pragma once

#include <cstdint>

#include "internal/engine/model/records.h"

namespace tulvo::engine {

// The clip's speed, 0 read as 1.
double Rate(const Clip& c);
// Speed keys (even none) on a clip that is not frozen.
bool Ramped(const Clip& c);
// Ramped with some key below 0.
bool RampBack(const Clip& c);
// The speed at clip frame f.
double SpeedAt(const Clip& c, double f);

// The lowest and highest point a ramp's running sum reaches over the clip;
// lowest <= 0 <= highest.
struct Extent {
  double lowest = 0;
  double highest = 0;
};
Extent rampExtent(const Clip& c);

// Source frames a ramp plays over clip frames 0 to f.
double ran(const Clip& c, double f);
// The clip frame whose picture a steps effect shows at f.
double held(const Clip& c, double f);

// Source frames the clip uses, at least 1.
int64_t Span(const Clip& c);
// The source frame shown at clip frame f.
double SrcFrame(const Clip& c, double f);

// The clip's first frame moved by d record frames: in follows, unless the
// clip is frozen or plays backwards.
void moveHead(Clip& c, int64_t d);
// The clip's end moved by d: len changes, and a backwards clip moves in so
// that its first frame still shows the same source frame.
void moveTail(Clip& c, int64_t d);

}  // namespace tulvo::engine
