/*
 * Turns a source's sound into the WAV the recogniser and the speech plug-ins listen to, and keeps
 * it in the source's cache folder. An existing speech.wav is handed back while it holds sound and
 * is not older than the sound file. Otherwise ffmpeg writes a new one under a temporary name,
 * which takes the final name only once it is complete.
 */
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/osproc/run.h"
#include "internal/project/cache_dir.h"
#include "internal/server/transcribe/transcribe.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::transcribe {

namespace fs = std::filesystem;

namespace {

constexpr auto kReadTime = std::chrono::minutes(10);

// A WAV file of no more than its header holds no sound.
constexpr std::uintmax_t kBareHeader = 44;

// A file that can't be measured or dated counts as not reusable, so a first call or a lost sound
// file goes on to ffmpeg, whose own message then tells what is wrong. Equal times count as
// reusable.
bool reusable(const fs::path& wav, const std::string& sound) {
  std::error_code ec;
  if (auto size = fs::file_size(wav, ec); ec || size <= kBareHeader) return false;
  auto made = fs::last_write_time(wav, ec);
  if (ec) return false;
  auto changed = fs::last_write_time(sound, ec);
  return !ec && changed <= made;
}

}  // namespace

errs::Result<std::string> speechWAV(const server::Server& s, const engine::Source& src) {
  const std::string dir = s.Dir();
  auto folder = project::InsideCache(dir, "cache/" + src.id);
  if (!folder) return folder.error();
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return errs::Error::System("make", *folder, ec);
  const std::string sound = s.File(src.audio);
  const fs::path wav = fs::path(*folder) / "speech.wav";
  if (reusable(wav, sound)) return wav.string();

  // Made under a name of its own and renamed into place: a run beside this
  // one never reads half a file.
  std::string part = (fs::path(*folder) / "speech-XXXXXX.wav").string();
  // The 4 is the length of ".wav", which has to stay behind the six X's. mkstemps creates the file
  // and writes the chosen name into part, so ffmpeg needs -y to write over it.
  const int fd = ::mkstemps(part.data(), 4);
  if (fd < 0)
    return errs::Error::System("make", part, std::error_code(errno, std::generic_category()));
  ::close(fd);
  auto ran = osproc::CombinedOutput({}, kReadTime, "ffmpeg",
                                    {"-v", "error", "-nostdin", "-y", "-i", sound, "-vn", "-ac",
                                     "1", "-ar", "16000", "-c:a", "pcm_s16le", part});
  if (!ran.status) {
    fs::remove(part, ec);
    // What ffmpeg printed says more than its exit status; the status is used only when it printed
    // nothing.
    std::string said = textfmt::TrimSpace(ran.output);
    if (said.empty()) said = ran.status.error().message();
    return errs::Error(fmt::format("the sound could not be read: {}", said));
  }
  fs::rename(part, wav, ec);
  if (ec) {
    // Built before the clean-up, because fs::remove overwrites ec.
    errs::Error failed = errs::Error::System("rename", part, ec);
    fs::remove(part, ec);
    return failed;
  }
  return wav.string();
}

}  // namespace tulvo::transcribe
