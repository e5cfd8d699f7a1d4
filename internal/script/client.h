// Finding the Python client folder that ships beside the backend: the one
// holding tulvo/sandbox.py.
#pragma once

#include <string>

namespace tulvo::script {

// The client flag's folder; else "python" beside the folder holding dist;
// else "python" in the program's folder, then beside it; else "python" in
// the working folder, then beside it. The first that holds
// tulvo/sandbox.py, made absolute; empty when none does.
std::string FindClient(const std::string& client, const std::string& dist);

// The same search with the program's folder and the working folder given
// (either may be empty).
std::string FindClientFrom(const std::string& client, const std::string& dist,
                           const std::string& programDir, const std::string& workDir);

}  // namespace tulvo::script
