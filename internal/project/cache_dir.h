// Where a source's cache files live, and the check that a stored cache
// folder stays inside the project's cache folder.
#pragma once

#include <string>
#include <string_view>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::project {

// The source's cache folder relative to the project folder (cache/IMG_1 for
// a poster cache/IMG_1/poster.jpg), read from its poster, audio, wave and
// then its media urls; empty when none of them lies under "cache/".
std::string CacheDir(const engine::Source& src);

// The absolute path of the cache folder rel (as CacheDir gives it, or as a
// stored file holds it) when it lies strictly inside the project's folder
// "cache", also once links are followed; an invalid error otherwise. Check
// before making or removing a folder a stored value names.
errs::Result<std::string> InsideCache(const std::string& project, std::string_view rel);

}  // namespace tulvo::project
