// A timeline as an FCPXML 1.10 document: one gap spans the sequence and
// every clip hangs on it, in its track's lane or, on a track with cross
// dissolves, in that track's own storyline. Our own records ride along
// whole as Base64 JSON under "com.tulvo.tracks", "com.tulvo.markers" and
// "com.tulvo.clip".
#pragma once

#include <string>
#include <string_view>

#include "internal/engine/model/records.h"
#include "internal/interchange/otio_write.h"

namespace tulvo::interchange {

// The whole document, UTF-8, ending with a line feed. A clip whose source
// the project lacks is left out; nothing else is refused.
std::string FcpxmlBytes(const ProjectFiles& project, std::string_view projectName,
                        const engine::Timeline& t);

}  // namespace tulvo::interchange
