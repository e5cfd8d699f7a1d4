/*
 * Builds an ordered list of possible folders and returns the first that holds the sandbox script,
 * so the order of the pushes is the order of preference.
 */
#include "internal/script/client.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace tulvo::script {

namespace fs = std::filesystem;

std::string FindClientFrom(const std::string& client, const std::string& dist,
                           const std::string& programDir, const std::string& workDir) {
  std::vector<fs::path> candidates;
  candidates.emplace_back(client);
  if (!dist.empty()) {
    fs::path d = fs::path(dist).lexically_normal();
    // "web/dist/" cleans to "web/dist/": its parent would be dist itself.
    if (!d.has_filename() && d.has_parent_path()) d = d.parent_path();
    // "web/dist" gives "web/../python", which is "python" next to "web".
    candidates.push_back(d.parent_path() / ".." / "python");
  }
  for (const std::string& dir : {programDir, workDir}) {
    if (dir.empty()) continue;
    candidates.push_back(fs::path(dir) / "python");
    candidates.push_back(fs::path(dir) / ".." / "python");
  }
  for (const fs::path& c : candidates) {
    // An unset client leaves an empty path, which would otherwise be looked up relative to the
    // working folder.
    if (c.empty()) continue;
    std::error_code ec;
    if (!fs::is_regular_file(c / "tulvo" / "sandbox.py", ec)) continue;
    fs::path abs = fs::absolute(c, ec);
    // If no absolute path can be formed, the candidate is returned as it was given, only tidied.
    return (ec ? c : abs).lexically_normal().string();
  }
  return "";
}

std::string FindClient(const std::string& client, const std::string& dist) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // A failed lookup becomes an empty string, which the search skips.
  const std::string programDir = ec ? "" : self.parent_path().string();
  const fs::path cwd = fs::current_path(ec);
  return FindClientFrom(client, dist, programDir, ec ? "" : cwd.string());
}

}  // namespace tulvo::script
