/*
 * Keeps the app's mode and the onboarding mark as two small files in the data folder, and falls
 * back on the recent projects when they give no answer. Changing the mode has three steps in a
 * fixed order: store it, tell the subscribers, then ask the runtime manager for the parts that
 * mode needs. The subscribers live in a slot on the host, so every caller with the same host gets
 * the same set.
 */
#include "internal/server/host/mode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "internal/logtail/log.h"
#include "internal/safefile/open.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/host/recent.h"

namespace tulvo::server {

namespace {

struct modeFile {
  std::string mode;
  static constexpr auto fields() { return std::tuple{jsonform::field("mode", &modeFile::mode)}; }
};

// The server package's own state on the host.
struct topArea {
  ModeSubs modes;
};

// The runtime parts whose modes hold the mode, in the manager's (the
// lock's) order; none without a manager.
std::vector<std::string> runtimeFor(const Server& s, const std::string& mode) {
  std::vector<std::string> names;
  if (!s.host->Rt) return names;
  for (const auto& part : s.host->Rt->Status()) {
    auto modes = part.find("modes");
    auto name = part.find("name");
    // A part without a modes array or a text name is skipped, so one odd entry doesn't spoil the
    // rest.
    if (modes == part.end() || !modes->is_array() || name == part.end() || !name->is_string())
      continue;
    for (const auto& m : *modes)
      if (m.is_string() && m.get_ref<const std::string&>() == mode) {
        names.push_back(name->get<std::string>());
        // Stops at the first match, so a part that lists the mode twice is still named once.
        break;
      }
  }
  return names;
}

}  // namespace

std::string Mode(const Server& s) {
  modeFile f;
  if (auto st = safefile::ReadJSON((std::filesystem::path(s.host->App) / "mode.json").string(), f);
      !st) {
    logtail::Logf("mode: {}", st.error().message());
    // A failed read may have filled in part of the record; clearing it sends the answer to the
    // recent projects below, as any value other than the two known modes does.
    f.mode.clear();
  }
  if (f.mode == "lite" || f.mode == "pro") return f.mode;
  return Recents(s).empty() ? "lite" : "pro";
}

bool Onboarded(const Server& s) {
  std::error_code ec;
  // Only the file's existence counts, not its contents. An error while looking is taken as not
  // there, and the recent list then decides.
  if (std::filesystem::exists(std::filesystem::path(s.host->App) / "onboarded.json", ec))
    return true;
  return !Recents(s).empty();
}

errs::Status SetMode(const Server& s, const std::string& mode) {
  if (auto st = safefile::MakeDirs(s.host->App, 0755); !st) return st;
  const std::string text = jsonform::toJSON(modeFile{mode});
  if (auto st =
          safefile::Write((std::filesystem::path(s.host->App) / "mode.json").string(), text, 0644);
      !st)
    return st;
  // The mode is on disk from here on, so a subscriber that reads it back on being told finds the
  // new one.
  modeSubs(*s.host).Emit(mode);
  // runtimeFor returns no names without a manager, so Rt is not null inside this branch.
  if (auto parts = runtimeFor(s, mode); !parts.empty()) s.host->Rt->Get(parts);
  return {};
}

errs::Status SetOnboarded(const Server& s) {
  static constexpr std::string_view kMark = "{\"onboarded\":true}\n";
  const std::string path = (std::filesystem::path(s.host->App) / "onboarded.json").string();
  auto opened = safefile::Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!opened) return opened.error();
  const int fd = *opened;
  ssize_t n = ::write(fd, kMark.data(), kMark.size());
  // errno is saved at once, because close may overwrite it.
  int err = n < 0 ? errno : 0;
  // A failed close counts too, but an earlier write error is the one reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  // A short write sets no errno, so it is reported as an I/O error.
  if (err == 0 && n != ssize_t(kMark.size())) err = EIO;
  if (err != 0) return errs::Error(fmt::format("write {}: {}", path, std::strerror(err)));
  return {};
}

ModeSubs& modeSubs(Host& h) {
  return h.TopSlot.Get<topArea>([] { return new topArea; }).modes;
}

}  // namespace tulvo::server
