// Filling the process-wide table of op runners at start-up.
#pragma once

namespace tulvo::oprun {

// Writes this package's runners into server::OpRunners(). Run once at
// start-up, before any request is served.
void StartUp();

}  // namespace tulvo::oprun
