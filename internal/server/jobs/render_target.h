// Whether a render may write where it is asked to: never over a source's
// file nor over the project's own records, and over a file or into a
// folder of files only when told to.
#pragma once

#include <memory>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/jobs/asker.h"

namespace tulvo::engine {
class Engine;
}

namespace tulvo::jobs {

// The captions file beside a render: the path without its extension, then
// "." and the kind ("srt" or "vtt").
std::string CaptionsBeside(const std::string& path, const std::string& kind);

// None when the render may write to path (for a sequence, into its frames'
// folder) and, with a captions kind, its captions file; else the refusal's
// sentence. Without an engine there are no sources or records to keep.
errs::Status renderTarget(const server::Server& s, const std::shared_ptr<engine::Engine>& e,
                          const std::string& path, bool seq, const std::string& captions,
                          bool overwrite);

// None when no output of the render (its file or frames' folder, and its
// captions file) is a device, a pipe or a socket, or lies, links followed,
// in a folder of the system: /dev, /proc, /sys, /etc, /usr, /bin, /sbin,
// /lib…, /boot, or /var outside the home folder, the project folder and
// /var/tmp; else the refusal's sentence.
errs::Status ordinaryPlace(const std::string& project, const std::string& path, bool seq,
                           const std::string& captions);

// None when a render that an agent run, a script or a plug-in asks for may
// write to path and its captions file: inside the project folder, links
// resolved, and with overwrite inside its renders folder; else the
// sentence that names those folders.
errs::Status keptInProject(const std::string& project, const std::string& path, bool seq,
                           const std::string& captions, bool overwrite, Asker who);

}  // namespace tulvo::jobs
