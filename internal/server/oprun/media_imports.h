// The runners that bring media into the project (files and folders,
// numbered frame sequences) and take sources out, and the wait that reports
// what the import queue made of them.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"
#include "internal/server/projects/import.h"

namespace tulvo::oprun {

// The runners by op name: these two and media.remove.
std::map<std::string, server::OpRunner, std::less<>> mediaRunners();

// media.import: queues full paths of files and folders, then waits.
errs::Result<server::OpOut> RunMediaImport(server::OpCall& c);
// media.sequence: one numbered image sequence made into a ProRes 4444
// movie in Media/Sequences, then imported.
errs::Result<server::OpOut> RunMediaSequence(server::OpCall& c);

// Waits up to wait (and one more look) for the started imports to end,
// waking on every change of the project's import queue. The answer lists
// them with whether they all ended; all of them failing is an error.
errs::Result<server::OpOut> WaitImports(server::OpCall& c,
                                        const std::vector<projects::Import>& started,
                                        std::chrono::seconds wait);

}  // namespace tulvo::oprun
