// The environment of sandboxed scripts.
#pragma once

#include <string>
#include <vector>

namespace tulvo::osproc {

// The whole environment for a script confined to folder, exactly five
// entries in this order: PATH as the backend has it, then HOME, TMPDIR, TEMP
// and TMP set to the folder. Nothing else of the backend's environment
// passes; callers append their own variables.
std::vector<std::string> ScriptBaseEnv(const std::string& folder);

}  // namespace tulvo::osproc
