// A decoded clip picture run through the clip's OpenFX plug-ins before it
// is placed.
#pragma once

#include <stop_token>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/ofxplug/ofxplug.h"
#include "internal/text/pic.h"

namespace tulvo::picture {

// The picture through each of the clip's plug-ins that is on, in order,
// at the clip-local frame o: pic itself when none is on, else into, which
// then holds the last plug-in's output. The first failed render is the
// error, and into is left as it was. A stop asked for on stop gives the
// pass up. Each plug-in is told the setting.
errs::Result<const text::Pic*> ofxPass(const engine::Clip& c, const text::Pic* pic, double o,
                                       text::Pic& into, std::stop_token stop = {},
                                       const ofxplug::Setting& setting = {});

}  // namespace tulvo::picture
