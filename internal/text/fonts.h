// The faces titles are drawn with: the embedded faces by id, and found
// fonts ("user:" ids) through the font scan.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/text/face.h"

namespace tulvo::text {

// The face of a title's font id. A "user:" id the font scan finds draws in
// that font; any other id that names no embedded face (the empty one, a
// font no longer found) draws in inter-semibold, or inter-bold when bold.
// Each embedded face is parsed once for the process. Only an embedded face
// that does not parse is an error.
errs::Result<FaceRef> FaceOf(std::string_view id, bool bold);

// The embedded font files' names in name order ("Anton-Regular.ttf").
std::vector<std::string> FontFileNames();

// The bytes of the embedded font file of that name; not found otherwise.
// The name is looked up, never joined to a path.
errs::Result<std::string_view> FontFile(std::string_view name);

}  // namespace tulvo::text
