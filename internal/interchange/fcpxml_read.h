// An FCPXML document of any version read into the interchange timeline,
// our own track, marker and clip records restored from its metadata.
#pragma once

#include <string_view>

#include "internal/errs/error.h"
#include "internal/interchange/xtimeline.h"

namespace tulvo::interchange {

// The first project's sequence. Fails only on bytes that are no FCPXML
// document, one without a sequence, or storylines nested too deep.
errs::Result<Xtimeline> readFCPXML(std::string_view bytes);

}  // namespace tulvo::interchange
