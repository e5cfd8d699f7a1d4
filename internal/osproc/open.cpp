#include "internal/osproc/open.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/osproc/look_path.h"
#include "internal/osproc/run.h"

namespace tulvo::osproc {
namespace {

constexpr const char* fileManager = "org.freedesktop.FileManager1";
// Long enough for the bus to start a file manager that is not running yet.
constexpr std::chrono::seconds busAnswersWithin{10};

Command detached(std::string program, std::vector<std::string> args) {
  Command cmd{.program = std::move(program), .args = std::move(args)};
  Detach(cmd, "");
  return cmd;
}

// Whether a file manager serves the bus now, started by the bus if need be.
bool fileManagerOnBus() {
  Ran ran = Output(std::stop_token(), busAnswersWithin, "dbus-send",
                   {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.StartServiceByName",
                    fmt::format("string:{}", fileManager), "uint32:0"});
  return ran.status.ok();
}

// Whether a desktop session could open a folder: a display to show it on
// and the program that asks the desktop to.
bool desktopSession() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool display = (x && *x) || (wayland && *wayland);
  return display && !LookPath("xdg-open").empty();
}

}  // namespace

std::string fileURL(const std::string& path) {
  std::string out = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// The URL is encoded, so it holds no comma, which dbus-send would take for
// the end of an array item.
Command showItemsCmd(const std::string& path) {
  return detached("dbus-send",
                  {"--session", "--type=method_call", fmt::format("--dest={}", fileManager),
                   "/org/freedesktop/FileManager1", fmt::format("{}.ShowItems", fileManager),
                   "array:string:" + fileURL(path), "string:"});
}

Command folderCmd(const std::string& path) {
  return detached("xdg-open", {std::filesystem::path(path).parent_path().string()});
}

std::optional<Command> RevealCmd(const std::string& path) {
  std::error_code noFolder;
  std::filesystem::path full = std::filesystem::absolute(path, noFolder);
  if (noFolder) full = path;  // the working folder is gone: as given
  full = full.lexically_normal();
  // A folder given with a trailing slash is shown in its own parent too.
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  if (fileManagerOnBus()) return showItemsCmd(full.string());
  if (desktopSession()) return folderCmd(full.string());
  return std::nullopt;
}

Command OpenCmd(const std::string& path) { return detached("xdg-open", {path}); }

}  // namespace tulvo::osproc
