// Accessors of a clip shared by every caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/engine/model/frames.h"
#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::engine {

// The first record frame after the clip; a clip moved to the far end of
// the frame range ends there.
inline int64_t End(const Clip& c) { return plus(c.at, c.len); }

inline bool IsTitle(const Clip& c) { return c.title.has_value(); }
inline bool IsMotion(const Clip& c) { return c.motion.has_value(); }
inline bool IsAdjustment(const Clip& c) { return c.adjustment; }

// A clip with no source picture of its own.
inline bool Made(const Clip& c) { return IsTitle(c) || IsMotion(c) || IsAdjustment(c); }

// Timelines an older editor wrote, or that lost their tracks, cannot be
// edited safely: every timeline has a track, and every clip a source or a
// making of its own.
bool Usable(const Timeline& t);

// The chains without the plug-ins that are switched off, in order.
std::vector<PluginFX> OFXOn(const Clip& c);
std::vector<PluginFX> SoundPluginsOn(const Clip& c);

// True for an absent layer (null) and for one that places the picture as an
// absent layer would: opacity 1, scale 1, blend empty or "normal", the rest
// zero or empty.
bool Plain(const Layer* l);

// The clip's layer, or the plain one (full opacity, scale 1) when it has none.
Layer LayerOf(const Clip& c);

// How messages name a clip, e.g. "interview on V1" or "the title “Hello” on
// V2".
std::string ClipName(const Sources& sources, const Clip& c);

}  // namespace tulvo::engine
