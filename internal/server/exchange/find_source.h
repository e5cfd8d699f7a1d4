// Which project source an interchange clip plays, and from where in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/engine/model/records.h"
#include "internal/interchange/xtimeline.h"
#include "internal/server/host/host.h"

namespace tulvo::exchange {

// The path with redundant separators and dot elements removed, without a
// trailing separator.
std::string CleanPath(std::string_view path);

// A path that a file URL gave for another machine ("//host/…"): no file
// here answers for it.
bool OtherHost(std::string_view path);

// The source the clip uses at the rate, searched in the project's stored
// order: by path, then by name, narrowed by reel and by what can hold the
// clip. A relative path is never looked up on disk: it is matched by its
// name alone.
std::optional<engine::Source> FindSource(const server::Server& s, const engine::Project& project,
                                         bool fromZero, double rate,
                                         const interchange::Xclip& clip);

// The clip's in-point in the source, in frames at the rate, not rounded.
double inOf(const engine::Source& src, bool fromZero, double rate, const interchange::Xclip& clip);

// Whether a source of the project names this file: its original, its sound
// file or one of its media files.
bool InProject(const server::Server& s, const engine::Project& project, const std::string& path);

}  // namespace tulvo::exchange
