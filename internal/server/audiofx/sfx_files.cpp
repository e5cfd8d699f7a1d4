/*
 * Keeps each sound effect as a WAV file, made on first request, and gives the open project a
 * source for it. SfxSource has sfxFile find or write the file, then reuses a source already made
 * from that path, and only otherwise calls the function held in BringInSlot. The files lie under
 * the host's App folder, not in a project.
 */
#include <filesystem>
#include <mutex>
#include <system_error>

#include "internal/audio/wav.h"
#include "internal/engine/session/engine.h"
#include "internal/safefile/write.h"
#include "internal/server/audiofx/sfx_library.h"

namespace tulvo::audiofx {

namespace fs = std::filesystem;

namespace {

// Guards the making of effect files, across every request and project.
std::mutex& libraryLock() {
  static std::mutex mu;
  return mu;
}

}  // namespace

// Answers by reference, so the function is set by assigning to the result.
BringInFunc& BringInSlot() {
  static BringInFunc bring;
  return bring;
}

std::string SfxFolder(const server::Server& s) {
  return (fs::path(s.host->App) / "sfx" / "v1").string();
}

errs::Result<std::string> sfxFile(const server::Server& s, const SfxDef& entry) {
  // Held from the check to the write, so two requests can't both make one file.
  std::lock_guard lock(libraryLock());
  const std::string dir = SfxFolder(s);
  const std::string path = (fs::path(dir) / (entry.ID + ".wav")).string();
  // The folder names the generators' version, so a file there is trusted.
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  if (auto made = safefile::MakeDirs(dir, 0755); !made) return made.error();
  const audio::Stereo sound = entry.Make();
  if (auto wrote = safefile::Write(path, audio::WavOf(sound.left, sound.right), 0644); !wrote)
    return wrote.error();
  return path;
}

errs::Result<std::string> SfxSource(const server::Server& s, const SfxDef& entry) {
  auto e = s.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  auto path = sfxFile(s, entry);
  if (!path) return path.error();
  // The path identifies the effect, so asking again adds no second source.
  for (const engine::Source& src : e->Project()->sources)
    if (src.original == *path) return src.id;
  const BringInFunc& bring = BringInSlot();
  if (!bring) return errs::Error("bringing a sound effect in is not built here yet");
  return bring(s, e, *path, engine::Bin{.id = "sfx", .name = "Sound effects"});
}

}  // namespace tulvo::audiofx
