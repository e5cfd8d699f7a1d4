/*
 * Works out where the shell's folders are and builds the full description of a backend start.
 * ResolveFolders supplies the folders, and launch_plan creates two of them, then fills in the
 * program, the arguments and the extra variables. Values come from the environment, the build's
 * constants and lookups on disk, so the same call can give another plan once any of these change.
 * Failures to find or make a folder come back as errors, while a missing claude program or proxy
 * setting merely leaves its variable out.
 */
#include "shell/service/launch_plan.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "shell/config/build_settings.h"
#include "shell/config/context.h"

namespace tulvo::shell {

namespace fs = std::filesystem;

namespace {

// Unset and empty variables look the same to callers; present is the one that tells them apart.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string home() {
  if (auto h = env("HOME"); !h.empty()) return h;
  // The user database stands in when HOME is unset or empty.
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

// A variable set to nothing still counts, so a user can hold back a proxy variable by setting it
// empty.
bool present(const std::string& name) { return std::getenv(name.c_str()) != nullptr; }

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char can hold, hence the inner cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

errs::Result<ShellFolders> ResolveFolders() {
  std::string h = home();
  std::string data = env("XDG_DATA_HOME"), state = env("XDG_STATE_HOME");
  // A relative XDG path is ignored like an unset one. With HOME=/home/u the data base becomes
  // /home/u/.local/share; without a home it stays empty and fails below.
  if (data.empty() || data[0] != '/') data = h.empty() ? "" : h + "/.local/share";
  if (state.empty() || state[0] != '/') state = h.empty() ? "" : h + "/.local/state";
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (data.empty() || state.empty() || ec) return errs::Error("unknown path");
  return ShellFolders{exe.parent_path().string(), data + "/" + kIdentifier,
                      state + "/" + kIdentifier + "/logs"};
}

void push_arg(std::vector<std::string>& args, const std::string& flag, const std::string& value) {
  args.push_back(flag);
  args.push_back(value);
}

std::string projects_folder() {
  std::string videos = env("XDG_VIDEOS_DIR");
  if (videos.empty()) videos = home() + "/Videos";
  fs::path labs = fs::path(videos) / "tulvolabs", editor = fs::path(videos) / "tulvoeditor";
  std::error_code ec;
  // The new name is tested with exists, so even a plain file there wins over the old folder.
  if (fs::is_directory(editor, ec) && !fs::exists(labs, ec)) return editor.string();
  return labs.string();
}

std::optional<std::string> first_existing_line(const std::string& output) {
  if (output.empty()) return std::nullopt;
  std::string_view line = output;
  if (auto lf = line.find('\n'); lf != line.npos) {
    line = line.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  std::string path(trim(line));
  struct stat st {};
  // stat follows links, so a dangling link counts as nothing there.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return path;
}

// Walks the PATH from left to right and stops at the first hit. Without one, the empty string
// passed on gives nullopt.
std::optional<std::string> find_claude_path() {
  // Relative PATH entries would make the answer depend on the folder the
  // shell was started in.
  std::string path = env("PATH"), found;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    std::string dir = path.substr(start, end == path.npos ? path.npos : end - start);
    if (!dir.empty() && dir[0] == '/') {
      std::string file = dir + "/claude";
      // A folder can pass the X_OK test too, so the file type is checked as well.
      if (::access(file.c_str(), X_OK) == 0 && fs::is_regular_file(file)) {
        found = file;
        break;
      }
    }
    // The last entry has no ":" after it; going on would wrap start round to 0 and search again.
    if (end == path.npos) break;
    start = end + 1;
  }
  return first_existing_line(found);
}

// The folders are made before anything else, and the first failure ends the call, so the data
// folder may already exist when the log folder fails.
errs::Result<LaunchPlan> launch_plan(const ShellFolders& folders, const std::string& version) {
  for (const auto& dir : {folders.data, folders.logs}) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // An existing folder is no error for create_directories; the second test catches a path that
    // still isn't a folder.
    if (ec || !fs::is_directory(dir))
      return errs::Error(dir + ": " + (ec ? ec.message() : "Not a directory"));
  }
  LaunchPlan plan;
  plan.version = version;
  plan.dist = folders.resources + "/web";
  plan.data_dir = folders.data;
  plan.log_dir = folders.logs;
  push_arg(plan.args, "-version", version);
  push_arg(plan.args, "-idle-exit", "10m");
  push_arg(plan.args, "-data", folders.data);
  push_arg(plan.args, "-projects", projects_folder());
  push_arg(plan.args, "-dist", plan.dist);
  push_arg(plan.args, "-client", folders.resources + "/python-client");
  // Node from the PATH runs the built-in agent script beside the program.
  push_arg(plan.args, "-agent-cmd", "node");
  push_arg(plan.args, "-agent-script", folders.resources + "/agent/agent.mjs");
  push_arg(plan.args, "-runtime", folders.data + "/runtime");
  // The pair is inserted here when the variable is set, which moves the later arguments along by
  // two.
  if (auto url = env("TULVO_RUNTIME_URL"); !url.empty()) push_arg(plan.args, "-runtime-url", url);
  push_arg(plan.args, "-workos-client", kWorkosClient);
  push_arg(plan.args, "-posthog-key", kPosthogKey);
  push_arg(plan.args, "-posthog-url", kPosthogUrl);

  // Always the build's own, empty when it has none: a value inherited from
  // whoever started the shell must not reach the backend.
  plan.env.emplace_back("TULVO_RUNTIME_TOKEN", kRuntimeToken);
  // Names the program found on the PATH; without one the plan adds no such variable.
  if (auto claude = find_claude_path()) plan.env.emplace_back("EDITOR_CLAUDE_PATH", *claude);
  if (auto listing = read_system_proxy())
    for (auto& [name, value] : proxy_variables(parse_proxy_settings(*listing)))
      if (!present(name) && !present(lower(name))) plan.env.emplace_back(name, value);
  plan.program = folders.resources + "/tulvo-backend";
  return plan;
}

}  // namespace tulvo::shell
