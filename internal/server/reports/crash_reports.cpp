/*
 * Hands the last run's crash notes to telemetry, readies a new note for this run and tracks the
 * version last started. Notes must be read before host.txt is opened, because opening empties it.
 */
#include "internal/server/reports/crash_reports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "internal/logtail/crash.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/safefile/write.h"
#include "internal/telemetry/client.h"

namespace tulvo::reports {
namespace {

namespace fs = std::filesystem;

// The casts matter: std::isspace is undefined for a negative char, which bytes outside ASCII can
// be.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string CrashType(std::string_view first) {
  if (first.starts_with("panic: ")) first.remove_prefix(7);
  if (first.starts_with("fatal error: ")) first.remove_prefix(13);
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i] == '[' || std::isdigit(static_cast<unsigned char>(first[i]))) {
      // Cutting at the first digit or bracket gives crashes that differ only in an index one type.
      // A digit in the first nine characters ends the search without a cut, so "42" stays whole.
      if (i >= 9) first = first.substr(0, i);
      break;
    }
  return std::string(trimmed(first));
}

void CrashedBefore(server::Host& h) {
  const fs::path dir = fs::path(h.App) / "crash";
  (void)safefile::MakeDirs(dir.string(), 0755);
  for (const auto& [name, kind] :
       {std::pair{"host.txt", "crash"}, std::pair{"shell.txt", "shell"}}) {
    const std::string path = (dir / name).string();
    auto text = safefile::Read(path, safefile::kSettingsLimit);
    if (!text) continue;
    std::string_view whole = trimmed(*text);
    // A run that didn't crash leaves its host.txt empty, so a blank note is no crash and stays in
    // place.
    if (whole.empty()) continue;
    std::string_view first = whole.substr(0, whole.find('\n'));
    if (h.Telem)
      h.Telem->Error(
          {.kind = kind, .type = CrashType(first), .message = std::string(first), .stack = *text});
    std::error_code ec;
    fs::remove(path, ec);
  }
  const std::string host = (dir / "host.txt").string();
  // The 0600 mode applies only when the file is created, as it is after a reported note was
  // removed.
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (std::string why = logtail::SetCrashOutput(fd); !why.empty())
    logtail::Logf("telemetry: crash output: {}", why);
  ::close(fd);
}

std::string LastVersion(server::Host& h) {
  const fs::path dir = fs::path(h.App) / "telemetry";
  const std::string path = (dir / "version").string();
  auto was = safefile::Read(path, safefile::kSettingsLimit);
  // Must be read before the write below replaces it; an unreadable note counts as no previous
  // version.
  std::string previous = was ? std::string(trimmed(*was)) : "";
  auto noted = safefile::MakeDirs(dir.string(), 0755);
  if (noted) noted = safefile::Write(path, h.Version, 0644);
  if (!noted) logtail::Logf("telemetry: couldn't note this version: {}", noted.error().message());
  return previous;
}

}  // namespace tulvo::reports
