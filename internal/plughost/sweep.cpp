// The sweep of shared files left by backends that ended without Cleanup.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "internal/plughost/shared_file.h"

namespace tulvo::plughost {
namespace {

// The dash at the end belongs to the prefix, so what follows it starts with the process id. A file
// made under another prefix isn't swept.
constexpr std::string_view prefixes[] = {"tulvo-gpu-", "tulvo-ofx-", "tulvo-vst-", "tulvo-view-"};
constexpr std::string_view suffix = ".shm";

// The process id a shared file's name carries, or 0 when it carries none.
pid_t ownerOf(std::string_view rest) {
  // For "tulvo-gpu-123-0.shm" rest is "123-0.shm", which gives 123.
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0) return 0;
  const std::string_view digits = rest.substr(0, dash);
  long long id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // from_chars stops quietly at the first non-digit, so end must be compared to refuse "12ab"; the
  // upper bound keeps the cast to pid_t from changing the value.
  if (ec != std::errc() || end != digits.data() + digits.size() || id <= 0 || id > INT_MAX)
    return 0;
  return pid_t(id);
}

}  // namespace

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs to
// someone else.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

void sweepFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  // An error opening or reading the folder ends the sweep without a report.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string_view view = name;
    if (!view.ends_with(suffix)) continue;
    for (std::string_view prefix : prefixes) {
      if (!view.starts_with(prefix)) continue;
      const pid_t owner = ownerOf(view.substr(prefix.size()));
      if (owner != 0 && owner != ::getpid() && !Alive(owner)) ::unlink(it->path().c_str());
      break;
    }
  }
}

}  // namespace tulvo::plughost
