// Reading an interchange file into a new timeline of the open project:
// the reader by the file's extension, the tidied interchange timeline, the
// media it names that the project lacks, and the build, at once or once
// those media are in.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/interchange/xtimeline.h"
#include "internal/server/host/host.h"

namespace tulvo::engine {
class Engine;
}

namespace tulvo::exchange {

// The largest interchange file read; a larger one is refused whole.
inline constexpr std::size_t kMaxFile = std::size_t{64} << 20;

// The rate an import is asked to read an EDL at: absent or null is none
// (0), else a number or a ratio such as 24000/1001, snapped as the
// project's rates are, and refused when no timeline runs at it.
errs::Result<double> ImportRate(const nlohmann::json& given);

// The file at a full path: its folder completes the relative media paths.
// An fps above 0 is the rate an EDL was written at; other formats name
// their own.
errs::Result<nlohmann::json> ImportTimelineFile(const server::Server& s, const std::string& path,
                                                double fps = 0);

// Whether a file of that name can be read here: none, else why not (its
// extension names no reader, or AAF's script is missing).
errs::Status Readable(const std::string& fileName);

// Both forms of the import end here; folder is empty for an upload.
errs::Result<nlohmann::json> importTimelineBytes(const server::Server& s, std::string_view bytes,
                                                 const std::string& fileName,
                                                 const std::string& folder, double fps);

// The file read by the reader its extension names, then tidied: a free
// name, compacted tracks, media paths made whole against the folder. An
// EDL is read at fps when it is above 0, else at the project's rate.
errs::Result<interchange::Xtimeline> ReadInterchange(const server::Server& s,
                                                     std::string_view bytes,
                                                     const std::string& fileName,
                                                     const std::string& folder, double fps = 0);

// The media files to bring in before the build, each once, in clip order:
// regular files the media import takes, at full paths, that no source
// holds yet.
std::vector<std::string> ToImport(const server::Server& s, const std::shared_ptr<engine::Engine>& e,
                                  const interchange::Xtimeline& x);

// The bin the media of a timeline import are filed in.
std::string BinID(const std::string& timelineName);

// The answer and the event's counts of a build.
struct Built;
void PutCounts(nlohmann::json& out, const interchange::Xtimeline& x, const Built& b);

}  // namespace tulvo::exchange
