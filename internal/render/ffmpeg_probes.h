// What the installed FFmpeg can do, asked once per run of the backend.
#pragma once

#include <string>

namespace tulvo::render {

// Whether FFmpeg has the zscale filter and EDITOR_NO_ZSCALE is unset or
// empty. The first call probes; every later call, also one made while the
// probe runs, gets its answer. An FFmpeg that cannot start counts as none
// and keeps no answer: the next call probes again.
bool HasZscale();

// Whether FFmpeg's setparams filter knows alpha modes; probed once as
// HasZscale is.
bool HasAlphaModes();

// Whether FFmpeg decodes through VA-API; probed once as HasZscale is.
bool HasVAAPI();

// The probes themselves, of the program (a name on the search path or a
// path): "-hide_banner -filters" lists " zscale ", "-hide_banner -h
// filter=setparams" tells of "alpha_mode", and "-hide_banner -hwaccels"
// has a line "vaapi". False when it fails to run.
bool ListsZscale(const std::string& program);
bool KnowsAlphaModes(const std::string& program);
bool ListsVAAPI(const std::string& program);

}  // namespace tulvo::render
